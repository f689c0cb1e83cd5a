#pragma once

// Advanced tray settings: the limits the firmware applies while it pulls a sample through the tube
// (fill, selection, empty and pulse times and the vent-bulb drain) on sliders, and the bulbs'
// over-draw times in a dialog of their own. Which limits exist, and in what unit the over-draw
// times count, follow the firmware and the options. OK writes the page into the live settings,
// sends them (CPR) and stores the instrument; a refused or unanswered CPR stores nothing. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"
#include "platform/ui/CDialog.h"

#include <array>

namespace MINI_LX {

// The over-draw times of the page's copy: a percentage of the pull time from firmware 2.33 (unless
// low temperature or counted in seconds), else half seconds (whole seconds below 2.0). On a
// low-temperature model from 2.15 the two times belong to the test and the wash temperature.
class ORVANTA_EXPORT COverDrawTimesDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3180;
    static constexpr int kDefaults = 6001, kNote = 1178;
    static constexpr std::array<int, 2> kSpin{6003, 6005}, kEdit{3181, 3183}, kLabel{3182, 3184};
    static constexpr unsigned kStrTestTemperature = 331, kStrWashTemperature = 332, kStrBulb1Percent = 333,
                              kStrBulb2Percent = 334;

    COverDrawTimesDlg(const MiniLXModel& model, ViscometerSettings& pageCopy, platform::ui::CWnd* parent);

    bool OnInitDialog() override;
    void OnOK() override;

    // Pure, tested.
    static bool InPercent(const MiniLXModel& model);
    static std::array<int, 2> Maximum(const MiniLXModel& model);
    static std::wstring Text(const MiniLXModel& model, int raw);

private:
    void OnDefaults();
    void ShowTimes();
    void ShowText(std::size_t bulb);

    const MiniLXModel m_model;
    ViscometerSettings& m_pageCopy;
    ViscometerSettings m_copy;
};

class ORVANTA_EXPORT CAdvSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 174;
    static constexpr int kOverDraw = 6000, kVentBulb1 = 3157, kVentBulb2 = 3158;
    // Fill, selection, bulb empty, tube empty, pull pulse and vent drain.
    enum Slider : std::size_t { kFill, kSelect, kBulbEmpty, kTubeEmpty, kPulse, kVentDrain, kSliders };
    static constexpr std::array<int, kSliders> kSlider{1085, 1086, 1088, 1089, 1090, 3149},
                                               kDisplay{1081, 1082, 1084, 3190, 1022, 3144};
    static constexpr std::array<double, kSliders> kScale{10, 0.1, 10, 1, 10, 1};
    static constexpr int kSelectLabel = 1160, kVentLabel = 3159, kVentBulbsLabel = 3155;

    explicit CAdvSetup(C_Viscometer& instrument);

    bool OnInitDialog() override;
    // Whether the firmware and options offer the selection time and the vent drain (pure, tested).
    static bool SelectionAvailable(const MiniLXModel& model);
    static bool VentDrainAvailable(const MiniLXModel& model);

protected:
    void ShowSettings() override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultAdvancedParams(); }

private:
    void ShowPosition(std::size_t slider);
    void OnSliderMoved(platform::ui::LPARAM from);
    void OnOverDrawTimes();
    int Position(std::size_t slider) const;
    void Enable(std::initializer_list<int> ids, bool enable);
};

class ORVANTA_EXPORT CAdvCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 600;
    static constexpr platform::ui::UINT_PTR kTimer = 9;
    CAdvCfgVw(C_Viscometer& instrument, std::wstring actionName);

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;

private:
    std::shared_ptr<CAdvSetup> m_page;
};

class ORVANTA_EXPORT CAdvConfigAction : public CServiceViewActionOf<CAdvConfigAction, CAdvCfgVw> {
public:
    explicit CAdvConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CAdvCfgVw::kTitle, L"Advanced Configuration") {}
    // Sends the live advanced parameters (CPR) and waits for the answer on the calling thread;
    // ActionException with the machine's text when the instrument does not take them.
    static void SendAdvancedParams(C_Viscometer& instrument);
};

} // namespace MINI_LX
