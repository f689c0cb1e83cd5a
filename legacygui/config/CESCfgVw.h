#pragma once

// The energy saver view of one instrument: a weekly sleep schedule, per weekday the shutdown time
// and the weekday and time at which the instrument must be ready again. Changes to a day are taken
// by Update, which also takes the days inside a shutdown period out of the schedule; OK writes the
// week into the instrument record, asks the driver to send it (CES, once the instrument is awake
// and at temperature) and stores the settings. Needs the model's energy-saver firmware (the
// TLX-41's 1.02) or later. GUI thread.

#include "legacygui/config/CFormCfgVw.h"
#include "legacygui/config/EnergySaverWeek.h"

#include <memory>
#include <optional>

namespace HVXCMN {
class ListControl;
}
namespace platform::ui {
class CSpinButtonCtrl;
}

namespace LX_41 {

class ORVANTA_EXPORT CESCfgVw : public CFormCfgVw {
public:
    static constexpr unsigned kTemplate = 101, kTitle = 619;
    static constexpr platform::ui::UINT_PTR kTimer = 46;
    static constexpr int kWeekday = 7042, kShutdownHour = 3030, kShutdownMinute = 3031, kShutdownColon = 1048,
                         kShutdownSpin = 3043, kShutdownComputer = 7046, kDisableDay = 7044, kReadyWeekday = 7043,
                         kReadyHour = 1028, kReadyMinute = 1029, kReadyColon = 1049, kReadySpin = 3046,
                         kUpdate = 7048, kList = 7047, kDisableAll = 7045;

    CESCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    ~CESCfgVw() override;

    const EnergySaverWeek& Week() const { return *m_week; }

protected:
    bool OnCreated() override;
    void OnTick() override;
    // The notice for firmware older than the model's energy saver needs.
    virtual std::wstring OldFirmwareNotice() const;

private:
    enum class Cell { ShutdownHour, ShutdownMinute, ReadyHour, ReadyMinute };

    void ShowDayRecord();
    void ShowDay();
    void OnReadyWeekday();
    void OnDisableDay();
    void OnTimeFocus(Cell cell);
    void OnTimeKillFocus(int edit);
    bool OnSpinDelta(int delta); // true when the step is refused
    void OnUpdate();
    bool UpdateSchedule(bool wholeWeek);
    void OnDisableAll();
    void OnOK();
    void SetModified(bool modified);
    bool FirmwareSupported() const;
    bool Allowed() const;
    void UpdateListRow(int day);
    void ShowCell(int edit, int value);
    int& CellValue(Cell cell);

    std::unique_ptr<EnergySaverWeek> m_week;
    std::array<std::wstring, EnergySaverWeek::kDays> m_weekdayNames; // in the language the view opened in
    std::unique_ptr<HVXCMN::ListControl> m_list;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_shutdownSpin, m_readySpin;
    int m_day = 0;
    std::optional<Cell> m_spinCell; // the cell the spins change; none while no time edit has the focus
};

// Whether a firmware version text (decimal point, whatever the user's locale) is the minimum (in
// hundredths: 102 for 1.02) or later.
ORVANTA_EXPORT bool EnergySaverFirmware(const std::wstring& version, int minimum = 102);

} // namespace LX_41
