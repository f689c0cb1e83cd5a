#pragma once

// The service monitor of one TLX-41: a list row per new status report (interrupt count, bath
// temperatures, tube states, sensor bits; a gap in the count marks the row with "*"), the calibration
// and self-test bits, each row optionally appended to a text file, and the fast status poll while the
// view is open. It asks for the self test once as it opens. It changes nothing in the settings.
// Another build's form (MonitorForm) may lack the counter, the sensor bits or the self-test query.
// GUI thread.

#include "legacygui/config/CFormCfgVw.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {
class ListControl;
}

namespace LX_41 {

struct InstrumentStatus;

// A bath temperature of the monitor's rows: degrees and the raw reading.
ORVANTA_EXPORT std::wstring MonitorTemperature(double value, std::uint16_t reading);

// The eight binary digits of a byte, bit 7 first.
ORVANTA_EXPORT std::wstring FormatBinaryByte(std::uint8_t value);

// What a build's monitor form holds and does: the TLX-41's by default.
struct MonitorForm {
    platform::ui::UINT_PTR timer = 34;
    int dumpToFile = 3062, path = 3065, browse = 3066; // browse 0: the form has none
    bool selfTestQuery = true; // asks for the self test as it opens
    // The status report counter: the count column, and a row only for a new report (else one per
    // tick).
    bool counted = true;
    bool sensorColumn = true;
};

class ORVANTA_EXPORT CMonitorSvcVw : public CFormCfgVw {
public:
    static constexpr unsigned kTemplate = 138, kTitle = 612, kStrNoSelfTest = 425;
    static constexpr platform::ui::UINT_PTR kTimer = 34;
    static constexpr int kList = 1000, kCalibrated = 1024, kLeftTrained = 1026, kRightTrained = 1027,
                         kDumpToFile = 3062, kPath = 3065, kBrowse = 3066, kFastRate = 7000;
    // The self-test boxes for bits 0 to 8 of the self-test reply.
    static constexpr int kSelfTest[9]{3029, 3028, 3026, 3023, 3021, 3020, 3017, 3015, 3013};
    static constexpr unsigned kCountHeading = 800, kTubeHeadings[3]{805, 806, 807};

    CMonitorSvcVw(CTrayViscometer& instrument, std::wstring actionName, MonitorForm form = {});
    ~CMonitorSvcVw() override;

    // Asks for the self test first when the form says so (the wait cursor while it waits up to the
    // command time-out; a message when no answer comes), then makes the form.
    bool CreateView(CChildFrame* frame);
    HVXCMN::ListControl& List() { return *m_list; }

protected:
    // The bath columns of a row, between the count and the tube states: their headings and texts.
    // The family's: the one bath, actual then target.
    virtual std::vector<std::wstring> BathHeadings() const;
    virtual std::vector<std::wstring> BathTexts(const InstrumentStatus& status) const;
    // The status boxes from the diagnostic bits.
    virtual void ShowDiagnostics(std::uint8_t bits);
    bool OnCreated() override;
    void OnTick() override;
    unsigned TickMs() const override;
    void OnDestroy() override;

private:
    void AskSelfTest();
    void OnFastRate();
    void OnBrowse();

    const MonitorForm m_form;
    std::unique_ptr<HVXCMN::ListControl> m_list;
    std::uint16_t m_lastCount = 0;
};

} // namespace LX_41
