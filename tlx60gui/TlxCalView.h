#pragma once

// The "Tube Calibration" window of a TLX62: the check standards that one bulb of one tube measured
// in the last days, new constants C and E fitted to the rows the user selects (relative-error
// weighted least squares, E optionally limited per bulb), the % differences they give, and "Update
// bulb", which sends the constants of the tube's bulbs to the instrument and then files a
// calibration record of the selected runs. It can show the stored calibration of the bulb instead,
// and print the list.
//
// The tube, bulb and runs of a record are those selected when Update bulb was pressed, whatever the
// user changes while the constants are being sent. Numbers in the C and E boxes follow the user's
// decimal separator.

#include "framework/IActionThread.h"
#include "framework/IActionThreadWatcher.h"
#include "platform/ui/CNumberEdit.h"
#include "platform/ui/CView.h"
#include "kincoregui/controls/HVXListCtrl.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
class IKinematicSample;
class TlxCalArchiveData;
class TlxCalDataArchiveFilter;
struct KVTubeConstants;
} // namespace KV_COMMON
namespace KV_COMMONGUI {
class IInterimViscometerInstrument;
}
namespace ORVANTA_CMN {
class ArchiveDataBase;
}

namespace TLX60 {

struct TubeCalibrationListPage;

class TlxCalView : public platform::ui::CView, public ORVANTA_CMN::IActionThreadWatcher {
public:
    static constexpr unsigned kTemplateId = 179;
    static constexpr int kBannerId = 1052;
    static constexpr int kTubeEditId = 1022;
    static constexpr int kTubeSpinId = 1095;
    static constexpr int kTubeSerialId = 1094;
    static constexpr int kBulbEditId = 1018;
    static constexpr int kBulbSpinId = 1011;
    static constexpr int kDaysEditId = 1021;
    static constexpr int kDaysSpinId = 1072;
    static constexpr int kListId = 1093;
    static constexpr int kCalculateId = 1098;
    static constexpr int kCId = 1096;
    static constexpr int kEId = 1097;
    static constexpr int kUpdateId = 1099;
    static constexpr int kPrintId = 57671;
    static constexpr int kShowCalibrationId = 3042;
    static constexpr int kLimitEId = 1147;
    static constexpr platform::ui::UINT kRefreshMessage = 38400;
    static constexpr platform::ui::UINT kUpdateFinishedMessage = 38401;
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;
    static constexpr platform::ui::UINT_PTR kTimerId = 17;

    explicit TlxCalView(KV_COMMONGUI::IInterimViscometerInstrument& instrument);
    ~TlxCalView() override;

    bool create(platform::ui::CWnd* parent);

    // Action thread of Update bulb.
    void onPauseThread(std::uint8_t index) override;
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override;

    void OnTimer(platform::ui::UINT_PTR id) override;

    // From Update bulb until its thread has finished and its record is filed.
    bool busy() const;
    bool showingCalibrationData() const { return m_showingCalibrationData; }
    // The instrument's constants of the shown bulb, as last read.
    double currentC() const { return m_currentC; }
    double currentE() const { return m_currentE; }
    // The page the Print button prints.
    TubeCalibrationListPage printedList();

    // Tolerance of E by bulb number (1 to 3) when "Limit E Constant" is checked.
    static double eLimit(int bulb);

protected:
    void OnDestroy() override;
    void PostNcDestroy() override { delete this; }

private:
    // What Update bulb works on, taken when it starts.
    struct Update {
        std::uint8_t tube = 0;
        int bulb = 1;
        std::wstring tubeSerial;
        std::vector<std::shared_ptr<KV_COMMON::IKinematicSample>> runs;
    };

    int tubeIndex() const;
    int bulbNumber() const;
    void ShowConstants();
    void ShowTubeSerial();
    void LoadSamples();
    int dateColumnWidth() const;
    void RecalculateSamples();
    void OnCalculate();
    void OnUpdateBulb();
    void OnUpdateFinished();
    void OnShowCalibrationData();
    // The print command's handler; the view's page drawing keeps its own overload.
    using platform::ui::CView::OnPrint;
    void OnPrint();
    void StoreCalibrationRecord(const Update& update);
    void BuildCalibrationRecord(KV_COMMON::TlxCalArchiveData& record, const Update& update);
    void LoadCalibrationRecord(KV_COMMON::TlxCalArchiveData& record);
    KV_COMMON::TlxCalDataArchiveFilter calibrationFilter(std::uint8_t tube, int bulb,
                                                         const std::wstring& tubeSerial) const;
    KV_COMMON::KVTubeConstants readBulbConstants(std::uint8_t tube, int bulb) const;
    std::wstring formatTemperature(double celsius) const;
    static double maxTimeDeviationPercent(const KV_COMMON::IKinematicSample& sample);
    // The number a box holds, read with the user's decimal separator; 0 for none.
    double boxValue(int id) const;
    void showBoxValue(int id, double value);
    std::vector<int> selectedRows() const;
    std::wstring caption() const;
    void enableSelection(bool on);

    platform::ui::UINT_PTR m_timerId = 0;
    KV_COMMONGUI::IInterimViscometerInstrument& m_instrument;
    std::vector<std::shared_ptr<ORVANTA_CMN::ArchiveDataBase>> m_samples;
    std::wstring m_title;
    bool m_showingCalibrationData = false;
    double m_currentC = 1.0;
    double m_currentE = 0.0;
    KV_COMMONGUI::HVXListCtrl m_list;
    platform::ui::CNumberEdit m_cEdit;
    platform::ui::CNumberEdit m_eEdit;
    mutable std::mutex m_mutex;
    std::shared_ptr<ORVANTA_CMN::IActionThread> m_actionThread;
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> m_threadWatcher;
    bool m_busy = false;
    bool m_updateFailed = false;
    Update m_update;
};

} // namespace TLX60
