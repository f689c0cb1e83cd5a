#pragma once

// The miniPX solvent blank windows: the information view lists the blanks of the analysis archive,
// shows one and deletes one or all of a kind; the create view stores a blank entered by hand. Every
// archive failure is said to the user; a blank that could not be read is never overwritten, and a
// deletion that failed is counted and said. GUI thread.

#include "minilx/actions/SolventBlankStore.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CEdit.h"

#include <memory>
#include <string>
#include <vector>

class CNumEdit;

namespace APPCORE {
class IStateStorage;
}

namespace MINI_LX {

// The State table the blank windows use: the analysis archive, unless a test sets another (null
// goes back to the archive).
ORVANTA_EXPORT void SetBlankStorage(std::shared_ptr<APPCORE::IStateStorage> storage);

// A blank name: letters, digits, the blank, "(", ")" and "-"; anything else is refused with a beep.
class ORVANTA_EXPORT CBlankEdit : public platform::ui::CEdit {
protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};

// Which kinds of blanks "Delete All Blanks..." removes; OK needs at least one.
class ORVANTA_EXPORT CSelectBlankTypeDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 1021, kStrNoneSelected = 1000;
    static constexpr int kUserDefined = 1167, kMeasured = 1168;

    explicit CSelectBlankTypeDlg(platform::ui::CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}
    void OnOK() override;
    // SolventBlankStore::KindFlag bits chosen with OK.
    unsigned Kinds() const { return m_kinds; }

private:
    unsigned m_kinds = 0;
};

class ORVANTA_EXPORT CSolventBlankInfoVw : public CServiceView {
public:
    static constexpr unsigned kTemplate = 7006, kTitle = 590;
    static constexpr int kList = 1136, kViscosity = 1130, kDensity = 3085, kEfflux = 3094, kConstantC = 3089,
                         kConstantE = 3093, kEffluxLabel = 1135, kConstantCLabel = 1133, kConstantELabel = 1134,
                         kUserDefinedNote = 1132, kDeleteOne = 1102, kDeleteAll = 1103;
    static constexpr unsigned kStrReadFailed = 2552, kStrAskDeleteOne = 3173, kStrAskDeleteBoth = 1001,
                              kStrAskDeleteUserDefined = 1002, kStrAskDeleteMeasured = 1003, kStrDeleteFailed = 1004;

    CSolventBlankInfoVw(C_Viscometer& instrument, const std::wstring& actionName);

    void FillList();
    void ShowSelected();
    void OnDeleteOne();
    void OnDeleteAll();

protected:
    bool OnCreated() override;
    bool OpensBelowLevel() const override { return true; }
    void OnTick() override;

private:
    // Deleting blanks is a manager's, whatever level opens the view.
    bool MayDelete() const;
    void ShowLook(bool userDefined);
    std::wstring SelectedName();

    SolventBlankStore m_store;
};

class ORVANTA_EXPORT CSolventBlankVw : public CServiceView {
public:
    static constexpr unsigned kTemplate = 7005, kTitle = 591;
    static constexpr int kName = 1129, kViscosity = 1130, kDensity = 3085;
    static constexpr unsigned kStrNameTaken = 2550, kStrSaveFailed = 2551;

    CSolventBlankVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CSolventBlankVw() override;

    // Stores the blank and closes the window; a refused entry or a failed store keeps it open.
    void OnSave();

protected:
    bool OnCreated() override;

private:
    void Refuse(int id, bool selectAll);
    void SaySaveFailed();

    SolventBlankStore m_store;
    std::unique_ptr<CBlankEdit> m_name;
    std::unique_ptr<CNumEdit> m_viscosity, m_density;
};

class ORVANTA_EXPORT CSolventBlankInfoSvc
    : public CServiceViewActionOf<CSolventBlankInfoSvc, CSolventBlankInfoVw> {
public:
    explicit CSolventBlankInfoSvc(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CSolventBlankInfoVw::kTitle, L"Solvent Blank Information") {}
};

class ORVANTA_EXPORT CPVSolventBlankSvc : public CServiceViewActionOf<CPVSolventBlankSvc, CSolventBlankVw> {
public:
    explicit CPVSolventBlankSvc(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, CSolventBlankVw::kTitle, L"Create Solvent Blanks") {}
};

} // namespace MINI_LX
