#pragma once

// The status panel of a TLX62 group window: the state of the tray selected in the tray manager (the
// instrument and tube, the machine and tray status, target and current temperature, preheat
// temperature, lamps for temperature calibrated, sensors trained, coolers on and each sensor
// covered). Refreshed when the instrument reports a status and when the selected tray changes.
//
// Threads: the instrument's status client and the instrument manager's monitor calls may come from
// any thread and only post a message to the bar; everything else runs on the GUI thread.

#include "appcore/frames/TrayStatusBar.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ViscometerGroup;

namespace platform::ui {
class CView;
}

namespace HVXCMN {
class FontStatic;
class HVXLED;
} // namespace HVXCMN

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60GUI {

class InstrStatusClient;

class TrayStatusBar : public ::TrayStatusBar, public ViscometerArrayMonitor {
public:
    static constexpr platform::ui::UINT kTemplateId = 103;
    static constexpr platform::ui::UINT kRefreshMessage = 34470;
    static constexpr platform::ui::UINT kArrayChangedMessage = 34471;

    // The tray manager's answers for a tray, read when the tray status is shown.
    struct TrayQuestions {
        std::function<bool(int tray)> availableToResume;
        std::function<bool(int tray)> availableToAbort;
    };

    explicit TrayStatusBar(ViscometerGroup& group);
    ~TrayStatusBar() override;

    // Builds the bar in the group's frame, beside the tray manager view, and shows the first tray
    // that has an instrument. False when the bar cannot be built.
    bool Create(platform::ui::CWnd* parent, platform::ui::CView* mainView, TrayQuestions questions);

    // Validates the tray first: a tray without an instrument leaves the bar on the tray it showed.
    bool selectTray(int tray) override;
    void setTrayStatusText(int, std::wstring) override {}

    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override;

    int currentTray() const;
    // The tray status text of a tray as last shown; empty before.
    std::wstring trayStatusText(int tray) const;

    // The tray status as shown: the instrument's text, its operation count unless 0xFFFF and the
    // elapsed time unless 0xFFFFFFFF ("(m:ss)" below an hour, "(h:mm:ss)" from one).
    static std::wstring composeTrayStatus(const std::wstring& status, std::uint16_t opCount, std::uint32_t seconds);
    // A temperature in degrees Celsius as shown, in Fahrenheit when asked.
    static std::wstring temperatureText(double celsius, bool fahrenheit, int decimals);

protected:
    void OnDestroy() override;

private:
    KV_COMMON::IKinematicInstrument* instrumentOfTray(int tray) const;
    int bathOfTray(int tray, KV_COMMON::IKinematicInstrument& instrument) const;
    void updateCaption(int tray, KV_COMMON::IKinematicInstrument& instrument);
    void showSensorLamps(int tray, KV_COMMON::IKinematicInstrument& instrument);
    void refresh();
    void onInstrumentsChanged();
    // Leaves the instrument manager and the instrument; safe to call again.
    void detach();

    ViscometerGroup& m_group;
    platform::ui::CView* m_trayView = nullptr;
    TrayQuestions m_questions;
    std::shared_ptr<InstrStatusClient> m_statusClient;
    int m_monitorIndex = -1;
    std::vector<std::unique_ptr<HVXCMN::FontStatic>> m_statics;
    std::unique_ptr<HVXCMN::HVXLED> m_calibratedLamp, m_trainedLamp, m_coolersLamp;
    std::vector<std::unique_ptr<HVXCMN::HVXLED>> m_sensorLamps;
    std::wstring m_pausedText;

    mutable std::mutex m_mutex; // guards the two below
    int m_currentTray = -1;
    std::vector<std::wstring> m_trayStatusTexts;
};

} // namespace TLX60GUI
