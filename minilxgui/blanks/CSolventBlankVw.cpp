/*
 * Lets the user list, view, delete and create solvent blanks, all through a SolventBlankStore that
 * each window builds on the storage current at its construction. In the information view, FillList
 * loads the names and ShowSelected then fills the fields for the chosen one; a deletion ends in
 * FillList again, so the list follows the store. In the create view, OnSave runs its checks in a
 * fixed order and closes the window only after the blank is stored. Store exceptions are caught
 * where the store is called and mostly become a message box.
 */
#include "minilxgui/blanks/CSolventBlankVw.h"

#include "appcore/database/IStateStorage.h"
#include "appcore/dialogs/CNumEdit.h"
#include "legacy/record/RecordText.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "utilities/HVXException.h"

#include <mutex>
#include <tuple>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

constexpr ui::UINT_PTR kInfoTimer = 23, kCreateTimer = 24;

// Guards the pointer alone. BlankStorage hands out a copy, so the lock is not held while a window
// works with the storage.
std::mutex g_storageMutex;
std::shared_ptr<APPCORE::IStateStorage> g_storage;

std::shared_ptr<APPCORE::IStateStorage> BlankStorage() {
    std::lock_guard lock(g_storageMutex);
    return g_storage;
}

void Say(unsigned id, ui::UINT type) { ui::AfxMessageBox(ModuleString(id), type); }

} // namespace

// A view asks for the storage once, in its constructor, so a change here reaches only the views
// made afterwards.
void SetBlankStorage(std::shared_ptr<APPCORE::IStateStorage> storage) {
    std::lock_guard lock(g_storageMutex);
    g_storage = std::move(storage);
}

// ---- CBlankEdit ----

void CBlankEdit::OnChar(ui::UINT ch, ui::UINT repeat, ui::UINT flags) {
    // Codes below 32 are control characters, such as Backspace (8), and must get past the name
    // check or the text could not be edited. A refused character is dropped before the base class
    // sees it.
    if (ch >= 32 && !SolventBlank::isNameCharacter(wchar_t(ch))) {
        ui::MessageBeep();
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
}

// ---- CSelectBlankTypeDlg ----

void CSelectBlankTypeDlg::OnOK() {
    unsigned kinds = 0;
    if (IsDlgButtonChecked(kUserDefined))
        kinds |= SolventBlankStore::kUserDefined;
    if (IsDlgButtonChecked(kMeasured))
        kinds |= SolventBlankStore::kMeasured;
    // With neither box ticked the dialog stays open, because CDialog::OnOK is not reached. After
    // IDOK, Kinds() is therefore never 0.
    if (!kinds) {
        Say(kStrNoneSelected, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    m_kinds = kinds;
    CDialog::OnOK();
}

// ---- CSolventBlankInfoVw ----

CSolventBlankInfoVw::CSolventBlankInfoVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kInfoTimer, 1000,
                   L"miniLX.chm::/html/View_Solvent_Blank_Window.htm"),
      m_store(BlankStorage()) {
    onControl(kList, ui::LBN_SELCHANGE, [this] { ShowSelected(); });
    onControl(kDeleteOne, ui::BN_CLICKED, [this] { OnDeleteOne(); });
    onControl(kDeleteAll, ui::BN_CLICKED, [this] { OnDeleteAll(); });
    onCommand(ui::IDOK, [this] { CloseFrame(); });
}

bool CSolventBlankInfoVw::OnCreated() {
    FillList();
    return true;
}

bool CSolventBlankInfoVw::MayDelete() const { return Viscometer().Services().userLevel() >= LX_41::CTrayViscometer::kManager; }

// The level is asked again at each tick, so the button follows a change of user while the view is
// open. Delete One is set in ShowSelected instead, and both delete handlers check the level
// themselves.
void CSolventBlankInfoVw::OnTick() { EnableControl(kDeleteAll, MayDelete()); }

void CSolventBlankInfoVw::FillList() {
    auto* list = GetDlgItemAs<ui::CListBox>(kList);
    if (!list)
        return;
    // The names are read before the list is cleared; the other order would leave an empty list
    // after a failed read.
    std::vector<std::wstring> names;
    try {
        names = m_store.names();
    } catch (const HVXCMN::HVXException&) {
        return; // the list keeps what it showed
    }
    list->ResetContent();
    for (const std::wstring& name : names)
        list->AddString(name);
    if (!names.empty())
        list->SetCurSel(0);
    // Runs for an empty list too, where it clears the fields and disables Delete One.
    ShowSelected();
}

// An empty result means that nothing is selected or that the list control is missing; the callers
// treat both alike.
std::wstring CSolventBlankInfoVw::SelectedName() {
    auto* list = GetDlgItemAs<ui::CListBox>(kList);
    const int selected = list ? list->GetCurSel() : -1;
    return selected < 0 ? std::wstring() : list->GetText(selected);
}

// A user-defined blank has no efflux time or constants to show, so those controls and their labels
// give way to the note.
void CSolventBlankInfoVw::ShowLook(bool userDefined) {
    for (int id : {kEfflux, kConstantC, kConstantE, kEffluxLabel, kConstantCLabel, kConstantELabel})
        ShowControl(id, !userDefined);
    ShowControl(kUserDefinedNote, userDefined);
}

void CSolventBlankInfoVw::ShowSelected() {
    // The order is that of the stored fields: the first goes to kViscosity, the third to
    // kConstantC, the fifth to kDensity. Reordering this array would put values under the wrong
    // labels.
    static constexpr int kFields[] = {kViscosity, kEfflux, kConstantC, kConstantE, kDensity};
    // Cleared first, so that each early return below leaves empty fields and not the values of the
    // blank shown before.
    for (int id : kFields)
        SetDlgItemText(id, L"");
    const std::wstring name = SelectedName();
    if (name.empty()) {
        ShowLook(true);
        EnableControl(kDeleteOne, false);
        return;
    }
    EnableControl(kDeleteOne, MayDelete());
    std::optional<std::wstring> value;
    try {
        value = m_store.readValue(name);
    } catch (const HVXCMN::HVXException&) {
        Say(kStrReadFailed, ui::MB_OK | ui::MB_ICONHAND);
        return;
    }
    if (!value)
        return; // deleted meanwhile: nothing to show
    // The fields before the last comma, as stored; the bulb after it is not shown.
    const std::vector<std::wstring> fields = LX_41::SplitFields(*value, L',', std::size(kFields));
    if (fields.size() < std::size(kFields)) {
        Say(kStrReadFailed, ui::MB_OK | ui::MB_ICONHAND); // too short to be shown by position
        return;
    }
    for (std::size_t i = 0; i < std::size(kFields); ++i)
        SetDlgItemText(kFields[i], fields[i]);
    // The fields show the stored text unchanged; parsing serves only to choose between the two
    // looks.
    ShowLook(SolventBlank::parse(*value).blank.userDefined());
}

void CSolventBlankInfoVw::OnDeleteOne() {
    // The name is fetched once, before the question, so the blank removed is the one the user was
    // asked about.
    const std::wstring name = SelectedName();
    if (name.empty() || !MayDelete())
        return;
    ui::MessageBeep(ui::MB_ICONINFORMATION);
    const std::wstring question =
        platform::format::formatW(std::locale::classic(), ModuleString(kStrAskDeleteOne), name);
    if (ui::AfxMessageBox(question, ui::MB_YESNO) != ui::IDYES)
        return;
    try {
        m_store.remove(name);
    } catch (const HVXCMN::HVXException&) {
        Say(kStrDeleteFailed, ui::MB_OK | ui::MB_ICONHAND);
        return;
    }
    FillList();
}

void CSolventBlankInfoVw::OnDeleteAll() {
    if (!MayDelete())
        return;
    CSelectBlankTypeDlg choice(this);
    {
        // The dialog's template is looked up in this module while the dialog runs. The choice
        // itself is declared outside the block because its kinds are read afterwards.
        ModuleResourceScope resources;
        if (choice.DoModal() != ui::IDOK)
            return;
    }
    // The names come from the list as shown, not from a new read of the store, so a blank stored
    // since the last fill is not passed to removeAll.
    std::vector<std::wstring> names;
    if (auto* list = GetDlgItemAs<ui::CListBox>(kList)) {
        for (int i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetText(i));
    }
    const unsigned kinds = choice.Kinds();
    // At least one kind is set here, so the last branch means measured blanks alone: with only
    // that box ticked, neither comparison matches and kStrAskDeleteMeasured is asked.
    const unsigned question = kinds == SolventBlankStore::kBothKinds    ? kStrAskDeleteBoth
                              : kinds == SolventBlankStore::kUserDefined ? kStrAskDeleteUserDefined
                                                                         : kStrAskDeleteMeasured;
    // The second button, No, is the default, so pressing Enter deletes nothing.
    if (ui::AfxMessageBox(ModuleString(question), ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
        ui::IDYES)
        return;
    SolventBlankStore::RemoveAllResult result;
    {
        ui::CWaitCursor wait;
        result = m_store.removeAll(names, kinds);
        // Refilled even when some removals failed, so the list shows what is left before the
        // message appears. The message waits until the block has ended the wait cursor.
        FillList();
    }
    if (result.failed > 0)
        Say(kStrDeleteFailed, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

// ---- CSolventBlankVw ----

CSolventBlankVw::CSolventBlankVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kCreateTimer, 1000,
                   L"miniLX.chm::/html/Create_Solvent_Blank_Window.htm"),
      m_store(BlankStorage()) {
    onCommand(ui::IDOK, [this] { OnSave(); });
}

// Defined here and not in the header, where CNumEdit is only declared: unique_ptr needs the
// complete type to delete it.
CSolventBlankVw::~CSolventBlankVw() = default;

bool CSolventBlankVw::OnCreated() {
    // The edit objects are members because they must live as long as the controls they subclass.
    m_name = std::make_unique<CBlankEdit>();
    m_name->SubclassDlgItem(kName, this);
    m_name->LimitText(int(SolventBlank::kMaxNameLength));
    m_viscosity = std::make_unique<CNumEdit>(6, 6, -0.0000001, 1000000.0);
    m_viscosity->SubclassDlgItem(kViscosity, this);
    m_density = std::make_unique<CNumEdit>(1, 6, -0.0000001, 10.0);
    m_density->SubclassDlgItem(kDensity, this);
    return true;
}

// Puts the user back at the refused entry. With selectAll the whole text is selected, so that
// typing replaces it; callers pass false for an empty entry.
void CSolventBlankVw::Refuse(int id, bool selectAll) {
    ui::CWnd* control = GetDlgItem(id);
    if (!control)
        return;
    control->SetFocus();
    if (selectAll)
        if (auto* edit = dynamic_cast<ui::CEdit*>(control))
            edit->SetSel(0, -1);
}

void CSolventBlankVw::OnSave() {
    const std::wstring name = GetDlgItemText(kName);
    // A pasted text is not filtered by the edit: the name is checked again here.
    if (!SolventBlank::isValidName(name)) {
        ui::MessageBeep();
        Refuse(kName, !name.empty());
        return;
    }
    // A taken name is refused before the numbers are looked at. create() below reports the same
    // case again, since the name may be stored between the two calls.
    try {
        if (m_store.readValue(name)) {
            ui::MessageBeep();
            Say(kStrNameTaken, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            Refuse(kName, true);
            return;
        }
    } catch (const HVXCMN::HVXException&) {
        // A blank that could not be read is never taken for a missing one, so never overwritten.
        SaySaveFailed();
        return;
    }
    SolventBlank blank;
    const std::wstring viscosity = GetDlgItemText(kViscosity), density = GetDlgItemText(kDensity);
    // Stops at the first bad entry, viscosity before density. With a good viscosity and an empty
    // density, the second pass beeps and moves the focus to kDensity, and nothing is stored.
    for (const auto& [id, text, target] : {std::tuple{kViscosity, &viscosity, &blank.viscosity},
                                           std::tuple{kDensity, &density, &blank.density}}) {
        if (text->empty() || !platform::numbers::fromUserText(*text, *target)) {
            ui::MessageBeep();
            Refuse(id, !text->empty());
            return;
        }
    }
    bool created = false;
    try {
        created = m_store.create(name, blank);
    } catch (const HVXCMN::HVXException&) {
        SaySaveFailed();
        return;
    }
    if (!created) { // stored by another window meanwhile
        ui::MessageBeep();
        Say(kStrNameTaken, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        Refuse(kName, true);
        return;
    }
    CloseFrame();
}

void CSolventBlankVw::SaySaveFailed() {
    ui::MessageBeep(ui::MB_ICONHAND);
    Say(kStrSaveFailed, ui::MB_OK | ui::MB_ICONHAND);
}

} // namespace MINI_LX
