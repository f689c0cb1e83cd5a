#pragma once

// Advanced tray settings: per tube the fill and empty time limits the instrument applies while it
// fills a bulb and drains the tube, on sliders, and the bulbs' over-draw times in a dialog of their
// own. The pages edit copies; OK writes them into the tubes' records, sends CPR (awaited) and
// stores the settings. GUI thread.

#include "legacy/record/ViscometerSettings.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CPropertyPage.h"

#include <array>
#include <memory>

namespace LX_41 {

// The over-draw times of bulbs 1-3 of one tube's copy; a fast-run tube has no bulb 3.
class ORVANTA_EXPORT COverDrawTimesDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3077;
    static constexpr int kDefaults = 6001, kBulb3Label = 6008;
    static constexpr std::array<int, 3> kSpin{6003, 6005, 6007}, kEdit{3078, 3081, 6006}, kMax{30, 20, 10};

    // On OK the dialog's copy replaces the page's.
    COverDrawTimesDlg(ViscometerSettings& pageCopy, platform::ui::CWnd* parent);

    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnDefaults();
    void ShowTimes();

    ViscometerSettings& m_pageCopy;
    ViscometerSettings m_copy;
};

class ORVANTA_EXPORT CAdvSetup : public platform::ui::CPropertyPage {
public:
    static constexpr unsigned kTemplate = 174;
    static constexpr int kOverDraw = 6000;
    // Maximum bulb 1 fill, minimum bulb 1 selection, minimum bulb 2 fill, maximum bulb empty and
    // maximum tube empty time: a slider position times its scale is the time in seconds.
    static constexpr std::array<int, 5> kSlider{1085, 1086, 1087, 1088, 1089}, kDisplay{1081, 1082, 1083, 1084, 3024},
                                        kMin{2, 35, 0, 9, 1}, kMax{40, 200, 40, 60, 25};
    static constexpr std::array<double, 5> kScale{10, 0.1, 0.1, 10, 5};

    CAdvSetup();
    // The tube's live record; the page edits a copy of it until OK. Under the record's lock.
    void Bind(ViscometerSettings& live);
    // For a model without over-draw times: the button is hidden and does nothing. Before the page
    // is made.
    void HideOverDrawTimes() { m_overDrawOffered = false; }

    bool OnInitDialog() override;
    void OnOK() override;
    // The five times of the copy back to their defaults; the over-draw times stay.
    void OnDefaults();
    const ViscometerSettings& Working() const { return m_work; }

private:
    void ShowSettings();
    void ShowPosition(std::size_t slider);
    void OnSliderMoved(platform::ui::LPARAM from);
    void OnOverDrawTimes();

    ViscometerSettings* m_live = nullptr;
    ViscometerSettings m_work;
    bool m_overDrawOffered = true;
};

class ORVANTA_EXPORT CAdvCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 600, kStrNoCPR = 324;
    CAdvCfgVw(CTrayViscometer& instrument, std::wstring actionName);
    CAdvSetup& TubePage(int tube) { return *m_pages[std::size_t(tube)]; }

protected:
    std::shared_ptr<platform::ui::CPropertyPage> Page(int tube) override { return m_pages[std::size_t(tube)]; }
    void ApplyChanges() override;
    // OK's command, after both pages are written back: CPR for both tubes, awaited.
    virtual void SendSettings();
    void RestoreDefaults() override;

private:
    std::array<std::shared_ptr<CAdvSetup>, 2> m_pages;
};

} // namespace LX_41
