#pragma once

// A tray's sample action that rinses the tube with the sample a number of times (pull and drain;
// a test below firmware 2.0) and then washes it. Its context is "tray,position"; it runs once and is
// disabled after its run.

#include "minilx/actions/CMiniLXAction.h"

#include <functional>

namespace MINI_LX {

class ORVANTA_EXPORT CRinseAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 640;
    static constexpr int kStepPull = 3, kStepDrain = 6, kStepTest = 7, kStepWash = 9;

    static std::unique_ptr<CRinseAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CRinseAction(C_Viscometer& instrument);
    ~CRinseAction() override;

    // Throws ActionException: 305 for a bad context, 303 while running or once disabled, 304 when
    // no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override;
    // Throws ActionException 304 while running or once disabled; else runs the editor the user
    // interface set (false without one) and marks the action configured when it answers OK.
    bool edit() override;
    std::wstring getName() override { return L"Rinse Tube Sample Action"; }
    // "configured\tsample identifier\trinses\t".
    std::wstring getState() override;
    void setState(std::wstring state) override;

    // The modal editor of the number of rinses (on the GUI thread); true for OK.
    void SetEditor(std::function<bool(CRinseAction&)> editor);
    int Rinses();
    // The editor's OK: the action's number of rinses and the instrument's default.
    void SetRinses(int rinses);

protected:
    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;

private:
    // An unconfigured action in one of the instrument's trays takes the instrument's default. Whether
    // it is in a tray is asked before the action lock is taken: a tray's lock comes before it.
    void TakeDefaultRinses(bool inATray);
    bool InATray();
    void Rinse(ActionRun& run);
    void Wash(ActionRun& run);

    int m_rinses = 1;
    int m_runRinses = 1; // the running worker's, taken at begin
    int m_trayNumber = 0, m_trayIndex = 0, m_position = 0;
    std::function<bool(CRinseAction&)> m_editor;
};

} // namespace MINI_LX
