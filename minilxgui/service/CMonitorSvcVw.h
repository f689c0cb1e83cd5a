#pragma once

// The MiniLX monitor: a row per new status report (counter, temperatures with their converter words,
// tube state, covered sensors), the self-test result bits, the fifteen sensor lamps and whether the
// bath is calibrated and the tube trained at the target; each row can be appended to a text file.
// The self-test query goes out when the view opens; its answer is awaited without holding the GUI
// thread, and a missing one is said once the driver's command time-out has passed.

#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <array>
#include <memory>

namespace HVXCMN {
class HVXLED;
class ListControl;
} // namespace HVXCMN

namespace MINI_LX {

class ReplyRelay;
struct InstrumentStatus;

class ORVANTA_EXPORT CMonitorSvcVw : public CServiceView {
public:
    static constexpr int kList = 3016, kCalibrated = 1024, kTrained = 1026, kDump = 3137, kPath = 3138,
                         kBrowse = 3140, kForceTemperature = 3143, kFirstLed = 2500;
    static constexpr std::array<int, 9> kSelfTestBoxes{1023, 3063, 3060, 3056, 1019, 3048, 3045, 3041, 1015};
    static constexpr unsigned kStrNoSelfTest = 481;

    CMonitorSvcVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CMonitorSvcVw() override;

    // The table's row texts for a report after the last counter shown (pure, tested).
    static std::array<std::wstring, 5> RowTexts(const InstrumentStatus& status, std::uint16_t lastCounter);

protected:
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    void OnBrowseLogFile();
    void TakeSelfTestReplies();
    void AppendRow(const InstrumentStatus& status);

    std::unique_ptr<HVXCMN::ListControl> m_list;
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 15> m_leds;
    std::unique_ptr<ReplyRelay> m_replies;
    std::uint16_t m_lastCounter = 0;
    bool m_selfTestPending = false;
    unsigned m_pendingTicks = 0;
};

class ORVANTA_EXPORT CMonitorSVCAction : public CServiceViewActionOf<CMonitorSVCAction, CMonitorSvcVw> {
public:
    explicit CMonitorSVCAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, 612, L"MiniLX Monitor Action") {}
};

} // namespace MINI_LX
