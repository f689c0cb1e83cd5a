#pragma once

// The TLX-42's configuration pages: the family's pages on the TLX-42's own forms and texts. Its two
// tubes each have a bath, so the tube page keeps each tube's temperature and sends one CTE per tube;
// the service monitor shows both baths; the general page shows the solvent and shuttle options instead of synchronous wash; the setup page
// has no temperature option; the energy saver needs firmware 2.04. GUI thread.

#include "legacygui/config/CESCfgVw.h"
#include "legacygui/config/CGenCfgVw.h"
#include "legacygui/config/CMonitorSvcVw.h"
#include "legacygui/config/CSetupVw.h"
#include "legacygui/config/CTubeCfgVw.h"

#include <string>

namespace LX_42 {

inline constexpr const char kModuleName[] = "LX42";

// A text of the TLX-42 module's own table, else the family's.
ORVANTA_EXPORT std::wstring Tlx42String(unsigned id);

class ORVANTA_EXPORT CTubeCfgVw : public LX_41::CTubeCfgVw {
public:
    using LX_41::CTubeCfgVw::CTubeCfgVw;

protected:
    bool SimulatedInstrument() override;
};

class ORVANTA_EXPORT CGenCfgVw : public LX_41::CGenCfgVw {
public:
    static constexpr int kDualSolvent = 1041, kLasShuttle = 1042, kSimulate = 1047;
    CGenCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    void ShowModelOptions(const LX_41::ViscometerData& data, bool defaults) override;
    bool ReadModelOptions(LX_41::ViscometerData& data) override;
};

class ORVANTA_EXPORT CSetupVw : public LX_41::CSetupVw {
public:
    static constexpr unsigned kTemplate = 3083;
    CSetupVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);
};

class ORVANTA_EXPORT CESCfgVw : public LX_41::CESCfgVw {
public:
    using LX_41::CESCfgVw::CESCfgVw;

protected:
    std::wstring OldFirmwareNotice() const override;
};

// The service monitor with a bath per tube: both baths' actual and target temperatures in each row
// and each bath's calibration box.
class ORVANTA_EXPORT CMonitorSvcVw : public LX_41::CMonitorSvcVw {
public:
    static constexpr int kRightCalibrated = 1025;
    CMonitorSvcVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    std::vector<std::wstring> BathHeadings() const override;
    std::vector<std::wstring> BathTexts(const LX_41::InstrumentStatus& status) const override;
    void ShowDiagnostics(std::uint8_t bits) override;
};

// The pages above in the action catalogue for the TLX-42's model, in place of the family's.
void RegisterConfigViews();

} // namespace LX_42
