/*
 * Builds one row of buttons per tray when the modal dialog opens and keeps the user's choice for
 * the caller to read afterwards. The constructors all end in the one taking trays and names; the
 * group constructor then fills its empty entries with wrappers that put the questions to the
 * instruments. DoModal leads to OnInitDialog, which makes the rows before the subclass sets them
 * in updateTrays. OnOK copies the button states into m_selected and m_now, which selected() and
 * now() read. Trays, buttons and choices share one index, the tray number from 0.
 */
#include "appcore/dialogs/TrayPicker.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/instruments/HVXViscometerGroup.h"
#include "appcore/instruments/TrayTitles.h"
#include "platform/system/Format.h"
#include "viscocommon/InvalidException.h"

#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <locale>

namespace ui = platform::ui;

namespace APPCORE {

namespace {

constexpr unsigned kTrayCaptionString = 510; // "Tray &%d"
constexpr unsigned kNowString = 511;
constexpr unsigned kNotAvailableString = 515; // a tray of the group without instrument, as its tab reads
constexpr unsigned kAfterSampleString = 512;

// A name as a button shows it: an ampersand of its own is no mnemonic.
std::wstring escapedMnemonics(const std::wstring& name) {
    // Doubling does it: "A&B" becomes "A&&B", which a button draws as "A&B".
    std::wstring shown;
    for (const wchar_t c : name) {
        if (c == L'&')
            shown += L'&';
        shown += c;
    }
    return shown;
}

} // namespace

// Starts with trayCount empty entries (none for a negative count) and fills those that have an
// instrument; the rest stay null.
TrayPicker::TrayPicker(HVXViscometerGroup* group, int trayCount, ui::CWnd* parent)
    : TrayPicker(std::vector<ITrayAvailability*>(static_cast<std::size_t>(std::max(0, trayCount))), parent) {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        try {
            instrument = group ? group->getInstrumentForTray(tray) : nullptr;
        } catch (const InvalidException&) {
            // A tray the group refuses to look up counts as one without instrument, so the dialog
            // still opens.
            instrument = nullptr;
        }
        const int count = instrument ? instrument->getTrayCount() : 0;
        if (count <= 0)
            continue;
        // The remainder turns the group's tray number into the instrument's own: with two trays
        // per instrument, group tray 5 is own tray 1. The raw pointer kept in m_trays stays good
        // while m_ownAnswers grows, since only the unique_ptrs move.
        m_ownAnswers.push_back(std::make_unique<InstrumentTrayAvailability>(*instrument, tray % count));
        m_trays[static_cast<std::size_t>(tray)] = m_ownAnswers.back().get();
    }
    if (group)
        m_names = trayTitles(*group, m_trayCount);
}

TrayPicker::TrayPicker(std::vector<ITrayAvailability*> trays, ui::CWnd* parent)
    : TrayPicker(std::move(trays), {}, parent) {}

// trays.size() is read three times before trays is moved from. That rests on the order of
// declaration in the class, where m_trays comes after m_trayCount, m_selected and m_now.
TrayPicker::TrayPicker(std::vector<ITrayAvailability*> trays, std::vector<std::wstring> names, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_trayCount(static_cast<int>(trays.size())),
      m_selected(trays.size(), false), m_now(trays.size(), false), m_trays(std::move(trays)),
      m_names(std::move(names)) {
    onControl(kSelectAllId, ui::BN_CLICKED, [this] { checkEnabledBoxes(true); });
    onControl(kClearAllId, ui::BN_CLICKED, [this] { checkEnabledBoxes(false); });
}

// A tray number out of range reads as not chosen.
bool TrayPicker::selected(int tray) const {
    return tray >= 0 && tray < m_trayCount && m_selected[static_cast<std::size_t>(tray)];
}

bool TrayPicker::now(int tray) const {
    return tray >= 0 && tray < m_trayCount && m_now[static_cast<std::size_t>(tray)];
}

// The scope is a local so that it lasts for the whole modal run.
std::intptr_t TrayPicker::DoModal() {
    CoreResourceScope resources;
    return CDialog::DoModal();
}

bool TrayPicker::OnInitDialog() {
    CDialog::OnInitDialog();
    // The rows come before updateTrays, which needs the boxes to exist.
    makeRows();
    updateTrays();
    return true;
}

void TrayPicker::makeRows() {
    // The rows go where the template keeps their place, in a container of their own.
    QWidget* dialog = widget();
    auto* rows = new QWidget(dialog);
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    if (ui::CWnd* place = GetDlgItem(kTrayRowsId)) {
        // replaceWidget hands back the old layout item, which the caller must delete; the
        // placeholder widget itself survives and is hidden below. Without a layout the rows just
        // take over its rectangle.
        if (QLayout* layout = dialog->layout())
            delete layout->replaceWidget(place->widget(), rows);
        else
            rows->setGeometry(place->widget()->geometry());
        place->ShowWindow(ui::SW_HIDE);
    }

    const std::wstring caption = LoadCoreString(kTrayCaptionString);
    const std::wstring nowText = LoadCoreString(kNowString);
    const std::wstring notAvailable = LoadCoreString(kNotAvailableString);
    const std::wstring afterText = LoadCoreString(kAfterSampleString);
    auto make = [&](const std::wstring& text, ui::DWORD style, int id, int row, int column) {
        auto button = std::make_shared<ui::CButton>();
        // Each tray box starts a group, and so does each "Now": a row's two choices exclude each other.
        button->Create(text, ui::WS_CHILD | ui::WS_TABSTOP | style, ui::CRect(), this, id);
        grid->addWidget(button->widget(), row, column);
        return button;
    };
    for (int tray = 0; tray < m_trayCount; ++tray) {
        const std::wstring name = std::size_t(tray) < m_names.size() ? m_names[std::size_t(tray)] : std::wstring();
        std::wstring trayText = escapedMnemonics(name);
        // An empty name means "not available" only when names were given and the tray has no
        // instrument. Otherwise it falls back to the numbered caption, counted from 1: tray 0
        // becomes "Tray &1", its ampersand left single as a mnemonic.
        if (name.empty() && !m_names.empty() && !availability(tray))
            trayText = notAvailable; // the group has no instrument there
        else if (name.empty())
            trayText = platform::format::formatW(std::locale::classic(), caption, tray + 1);
        m_trayBoxes.push_back(make(trayText, ui::WS_GROUP | ui::BS_AUTOCHECKBOX, trayBoxId(tray), tray, 0));
        m_nowButtons.push_back(
            make(nowText, ui::WS_GROUP | ui::BS_AUTORADIOBUTTON, nowButtonId(tray), tray, 1));
        // Without WS_GROUP this button joins the group that "Now" has just opened, so the creation
        // order matters.
        m_afterButtons.push_back(make(afterText, ui::BS_AUTORADIOBUTTON, afterButtonId(tray), tray, 2));
        m_trayBoxes.back()->ShowWindow(ui::SW_SHOW);
        m_nowButtons.back()->ShowWindow(ui::SW_HIDE);
        m_afterButtons.back()->ShowWindow(ui::SW_HIDE);
    }
}

ITrayAvailability* TrayPicker::availability(int tray) const {
    return tray >= 0 && tray < m_trayCount ? m_trays[static_cast<std::size_t>(tray)] : nullptr;
}

// Disabled boxes keep their state, so "Select All" cannot check a tray that the subclass has ruled
// out.
void TrayPicker::checkEnabledBoxes(bool check) {
    for (const auto& box : m_trayBoxes) {
        if (box->IsWindowEnabled())
            box->SetCheck(check ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    }
}

// The choice is copied before EndDialog, so the answers do not depend on the controls later. Both
// vectors start out false and this class writes them nowhere else, so a dialog left without OK
// reports no tray.
void TrayPicker::OnOK() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        const auto index = static_cast<std::size_t>(tray);
        m_selected[index] = m_trayBoxes[index]->GetCheck() == ui::BST_CHECKED;
        m_now[index] = m_nowButtons[index]->GetCheck() == ui::BST_CHECKED;
    }
    EndDialog(ui::IDOK);
}

// Nothing is cached: each question goes to the instrument when it is asked, with the instrument's
// own tray number.
bool InstrumentTrayAvailability::pausePending() { return m_instrument.getTubeFlag(m_tray); }
bool InstrumentTrayAvailability::availableToAbort() { return m_instrument.trayAvailableToAbort(m_tray); }
bool InstrumentTrayAvailability::availableToPause() { return m_instrument.trayAvailableToPause(m_tray); }
bool InstrumentTrayAvailability::availableToResume() { return m_instrument.trayAvailableToResume(m_tray); }
bool InstrumentTrayAvailability::availableToRun() { return m_instrument.trayAvailableToRun(m_tray); }

} // namespace APPCORE
