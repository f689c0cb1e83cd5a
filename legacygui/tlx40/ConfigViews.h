#pragma once

// The TLX-40's configuration pages and service monitor: the family's on the TLX-40's forms. The
// TLX-40 keeps its advanced, test and wash parameters per tube, so each page sends one command per
// tube, and after every acknowledgement, refusal or time-out the instrument is given 1500 ms before
// the next command. It has one bath (one CTE), no bulb constants command, no over-draw times, no start delay
// and soak times in seconds only. GUI thread.

#include "legacygui/config/CAdvCfgVw.h"
#include "legacygui/config/CGenCfgVw.h"
#include "legacygui/config/CMonitorSvcVw.h"
#include "legacygui/config/CTubeCfgVw.h"
#include "legacygui/config/CWashCfgVw.h"

#include <functional>
#include <string>

namespace LX_40 {

inline constexpr const char kModuleName[] = "LX40";

// A text of the TLX-40 module's own table, else the family's.
ORVANTA_EXPORT std::wstring Tlx40String(unsigned id);

// Sends one command and waits for its acknowledgement as the family's pages do, then pauses 1500 ms
// on the driver's clock whatever the answer. True when acknowledged.
ORVANTA_EXPORT bool SendAndPause(LX_41::CConfigView& view, const std::function<bool(CommandClient*)>& send,
                                 const std::wstring& code, unsigned refusalId);

class ORVANTA_EXPORT CAdvCfgVw : public LX_41::CAdvCfgVw {
public:
    CAdvCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    void SendSettings() override;
};

class ORVANTA_EXPORT CWashCfgVw : public LX_41::CWashCfgVw {
public:
    using LX_41::CWashCfgVw::CWashCfgVw;

protected:
    void SendSettings() override;
};

// The tube page on the TLX-40's form. OK is offered only while no local mode, sensor training or
// self test is on and both tubes are idle.
class ORVANTA_EXPORT CTubeCfgVw : public LX_41::CTubeCfgVw {
public:
    CTubeCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    bool InstrumentIdle() override;
    void SendSettings() override;
};

// The general page with the instrument's solvent and shuttle options shown only and synchronous
// wash in the place of the simulate box.
class ORVANTA_EXPORT CGenCfgVw : public LX_41::CGenCfgVw {
public:
    static constexpr int kDualSolvent = 1041, kLasShuttle = 1042, kSyncWash = 1044;
    CGenCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    void ShowModelOptions(const LX_41::ViscometerData& data, bool defaults) override;
    bool ReadModelOptions(LX_41::ViscometerData& data) override;
};

// The service monitor on the TLX-40's form: no self-test query as it opens (the boxes show the last
// reading), a row on every tick whether or not a status came (the TLX-40 counts no reports), one
// bath, no sensor bits, no calibration boxes and no fast status poll.
class ORVANTA_EXPORT CMonitorSvcVw : public LX_41::CMonitorSvcVw {
public:
    static constexpr platform::ui::UINT_PTR kTimer = 35;
    static constexpr int kDumpToFile = 3066, kPath = 3068;
    static constexpr unsigned kTitle = 612, kActualHeading = 3011, kTargetHeading = 3012;
    CMonitorSvcVw(LX_41::CTrayViscometer& instrument, std::wstring actionName);

protected:
    std::vector<std::wstring> BathHeadings() const override;
    void ShowDiagnostics(std::uint8_t) override {}
};

// The pages above in the action catalogue for the TLX-40's model, in place of the family's.
void RegisterConfigViews();

} // namespace LX_40
