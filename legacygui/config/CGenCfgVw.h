#pragma once

// General settings of one instrument: its ID, the samples per tray (fixed while a tube runs a
// tray), synchronous wash and the check-standard prompts; identity shown read-only. OK writes the
// instrument record and stores the settings; nothing is sent to the instrument. GUI thread.

#include "legacygui/config/CFormCfgVw.h"

#include <array>
#include <memory>

class CNumEdit;

namespace LX_41 {

class CIdEdit;
class ViscometerData;

class ORVANTA_EXPORT CGenCfgVw : public CFormCfgVw {
public:
    static constexpr unsigned kTemplate = 147, kTitle = 603;
    static constexpr platform::ui::UINT_PTR kTimer = 16;
    static constexpr int kId = 1014, kSerial = 1069, kFirmware = 1070, kPort = 1115, kAddress = 1116,
                         kSyncWash = 3036, kPromptSamples = 1046, kSamples = 1073, kPromptDays = 3039, kDays = 1072;
    // The samples-per-tray radios and their sizes.
    static constexpr std::array<int, 4> kSizeRadios{1033, 1032, 1034, 1031};
    static constexpr std::array<int, 4> kSizes{10, 13, 20, 50};

    CGenCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    ~CGenCfgVw() override;

protected:
    bool OnCreated() override;
    void OnTick() override;
    // The options the model's form has besides the prompts, shown from the record (or from the
    // defaults) and read back into the locked record on OK; true when the change must be announced
    // to the instrument's watchers. The family's: synchronous wash only.
    virtual void ShowModelOptions(const ViscometerData& data, bool defaults);
    virtual bool ReadModelOptions(ViscometerData& data);

private:
    void OnOK();
    void OnDefaults();
    void ShowTraySize();
    void ShowOptions(const ViscometerData& data, bool defaults);
    bool TubeBusy() const;

    std::unique_ptr<CIdEdit> m_id;
    std::unique_ptr<CNumEdit> m_samples, m_days;
};

} // namespace LX_41
