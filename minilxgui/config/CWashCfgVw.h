#pragma once

// Wash settings: the wash programme the instrument runs after each sample (rinses per solvent and
// bulb, fill, flush, soak, dry and empty times, pause and skip). What the instrument lacks is hidden
// and goes to it as 0 or off: the solvent empty time before firmware 2.27, the bulb 2 rinses on a
// low-temperature model, the third solvent without its line, the pause on tray and multi-temperature
// models, the skip without multi-temperature. OK writes the page into the live settings, sends them
// (CPW) and stores the instrument; a refused or unanswered CPW stores nothing. GUI thread.

#include "minilxgui/config/CConfigView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <array>

namespace MINI_LX {

class ORVANTA_EXPORT CWashSetup : public CSetupPage {
public:
    static constexpr unsigned kTemplate = 160;
    // Rinses A, B, C of bulbs 1 and 2; fill and flush of A, B, C; tip soak, air dry, cup and solvent
    // empty. Each spin's buddy edit is its id + 200.
    enum Spin : std::size_t { kRinseA1, kRinseA2, kRinseB1, kRinseB2, kRinseC1, kRinseC2, kFillA, kFlushA, kFillB,
                              kFlushB, kFillC, kFlushC, kTipSoak, kAirDry, kCupEmpty, kSolventEmpty, kSpins };
    static constexpr std::array<int, kSpins> kSpin{3000, 3001, 3003, 3004, 3013, 3014, 3006, 3007,
                                                   3008, 3009, 3015, 3016, 3005, 3010, 3011, 3012};
    static constexpr std::array<int, kSpins> kMin{0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 15, 0, 0};
    static constexpr std::array<int, kSpins> kMax{36, 36, 36, 36, 36, 36, 255, 120, 255, 120, 255, 120, 120, 600, 255, 255};
    static constexpr int kEditOffset = 200, kPause = 3115, kSkip = 1110, kSolventEmptyLabel = 1170,
                         kSolventCFrame = 1174;
    static constexpr std::array<int, 3> kBulb2Labels{1108, 1075, 1077};
    static constexpr std::array<int, 3> kSolventCLabels{1171, 1172, 1173};

    explicit CWashSetup(C_Viscometer& instrument);

    bool OnInitDialog() override;
    // The view's tick: the copy follows the live tube type, which the defaults depend on.
    void RefreshTubeType();

    // What the model offers (pure, tested).
    struct Offered {
        bool solventEmpty, pause, bulb2Rinses, skip, solventC;
    };
    static Offered OfferedBy(const MiniLXModel& model);

protected:
    void ShowSettings() override;
    void WriteSettings(ViscometerSettings& live) override;
    void SetDefaults(ViscometerSettings& copy) override { copy.SetDefaultWashParams(); }

private:
    // Clears what the model does not offer (the record's lock is held or private).
    void ClearHidden(ViscometerSettingsFields& record) const;
    int Position(Spin spin) const;
    void Hide(std::initializer_list<int> ids);

    const Offered m_offered;
};

class ORVANTA_EXPORT CWashCfgVw : public CConfigView {
public:
    static constexpr unsigned kTitle = 608;
    static constexpr platform::ui::UINT_PTR kTimer = 13;
    CWashCfgVw(C_Viscometer& instrument, std::wstring actionName);

protected:
    std::shared_ptr<CSetupPage> Page() override { return m_page; }
    void Send() override;
    void RefreshPage() override { m_page->RefreshTubeType(); }

private:
    std::shared_ptr<CWashSetup> m_page;
};

class ORVANTA_EXPORT CWashConfigAction : public CServiceViewActionOf<CWashConfigAction, CWashCfgVw> {
public:
    explicit CWashConfigAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CWashCfgVw::kTitle, L"Wash Configuration") {}
    // Sends the live wash parameters (CPW) and waits for the answer on the calling thread;
    // ActionException with the machine's text when the instrument does not take them.
    static void SendWashParams(C_Viscometer& instrument);
};

} // namespace MINI_LX
