/*
 * Builds the actions behind the configuration and service menus from a menu index. Two factory
 * functions at the end choose the action. Most entries defined here are one of three action
 * classes, which differ in what happens when the window is opened: fill a parameter view with one
 * sending action per tray, ask for a method first, or call a stored view maker. Nothing is shown
 * when an action is made; its view comes into being in CreateView. Views made here pass through
 * one helper, so a failed creation ends as null with the view deleted.
 */
#include "tlx60gui/MaintenanceActions.h"

#include "tlx60gui/AdjustVacuumPressureView.h"
#include "tlx60gui/ModuleSettings.h"
#include "tlx60gui/ServicePages.h"
#include "tlx60gui/TlxCalView.h"
#include "tlx60gui/TestActionManager.h"

#include "tlx60/actions/SendDefaultWashParamsAction.h"
#include "tlx60/actions/SendMethodNameAction.h"
#include "tlx60/actions/SendMethodParamsAction.h"
#include "tlx60/actions/SendTubeParamsAction.h"
#include "tlx60/actions/TemperatureConfigurationAction.h"

#include "framework/IAction.h"
#include "appcore/frames/CChildFrame.h"
#include "kincore/MethodIDAssociations.h"
#include "kincoregui/config/MethodEditorView.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "kincoregui/maintenance/BaseMaintenanceAction.h"
#include "kincoregui/maintenance/MicroBoardsInfo.h"
#include "kincoregui/methods/ParameterConfigView.h"
#include "kincoregui/methods/RenameMethodView.h"
#include "kincoregui/methods/SelectMethodDialog.h"
#include "kincoregui/print/PrintActions.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/UiDefs.h"
#include "viscocommon/InvalidException.h"

#include <functional>
#include <memory>

namespace ui = platform::ui;

namespace TLX60GUI {

namespace {

constexpr unsigned kTubeSettingsText = 34200;
constexpr unsigned kMethodSettingsText = 34201;
constexpr unsigned kTemperatureSettingsText = 34202;
constexpr unsigned kDefaultWashSettingsText = 34203;
constexpr unsigned kRenameMethodText = 34204;

// Filter names for the method selection dialog; MethodAction joins them with a tab when it needs
// both.
constexpr wchar_t kRemoveNullMethod[] = L"Remove Null Method";
constexpr wchar_t kUserDefinableMethods[] = L"User Definable Methods";

// The view, or null (and the view deleted) when it could not be created.
ui::CView* created(ui::CView* view, bool ok) {
    if (ok)
        return view;
    // The view was allocated just before the call and its creation failed, so it is released here;
    // callers must not touch their pointer afterwards.
    delete view;
    return nullptr;
}

using ParameterActionMaker =
    std::function<std::shared_ptr<ORVANTA_CMN::IAction>(KV_COMMON::IKinematicInstrument&, std::uint8_t tray)>;

// A parameter view of one classification with one sending action per tray.
class ParameterConfigAction : public KV_COMMONGUI::BaseMaintenanceAction {
public:
    // Only stores what CreateView needs later. The name is fixed text, while the description is a
    // string number that is looked up at each request.
    ParameterConfigAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, std::wstring name,
                          unsigned description, std::wstring classification, ParameterActionMaker makeAction)
        : BaseMaintenanceAction(instrument), m_name(std::move(name)), m_description(description),
          m_classification(std::move(classification)), m_makeAction(std::move(makeAction)) {}
    // Called in this destructor because the members, the action maker among them, still exist
    // here; by the time the base destructor runs they are gone.
    ~ParameterConfigAction() override { abort(); }

    std::wstring getDescription() override { return moduleString(m_description); }
    std::wstring getName() override { return m_name; }

protected:
    ui::CView* CreateView(CChildFrame* frame) override {
        auto* view = new KV_COMMONGUI::ParameterConfigView(Instrument(), moduleString(m_description));
        KV_COMMON::IKinematicInstrument& kinematic = Instrument().kinematicInstrument();
        // The sending actions are added before the view is created, one for each tray and under
        // that tray's index: with two trays, indexes 0 and 1.
        for (int tray = 0; tray < Instrument().getTrayCount(); ++tray)
            view->addAction(m_makeAction(kinematic, static_cast<std::uint8_t>(tray)), static_cast<unsigned>(tray));
        return created(view, view->create(frame, m_classification));
    }

private:
    const std::wstring m_name;
    const unsigned m_description;
    // Passed to the view's create call, where it selects the parameters to show; it is not display
    // text.
    const std::wstring m_classification;
    const ParameterActionMaker m_makeAction;
};

// A method chosen first, then its editor or its rename view.
class MethodAction : public KV_COMMONGUI::BaseMaintenanceAction {
public:
    // One flag switches the name, the description, the dialog filter and the view together, so a
    // change to one variant should be checked in all four.
    MethodAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, bool rename)
        : BaseMaintenanceAction(instrument), m_rename(rename) {}
    ~MethodAction() override { abort(); }

    std::wstring getDescription() override { return moduleString(m_rename ? kRenameMethodText : kMethodSettingsText); }
    std::wstring getName() override { return m_rename ? L"Rename Method" : L"Method Configuration"; }

protected:
    ui::CView* CreateView(CChildFrame* frame) override {
        // Renaming narrows the choice with a second filter. The tab separates the two names, so a
        // filter name must not contain one.
        const std::wstring filter =
            m_rename ? std::wstring(kRemoveNullMethod) + L"\t" + kUserDefinableMethods : kRemoveNullMethod;
        KV_COMMONGUI::SelectMethodDialog dialog(Instrument(), filter, nullptr);
        // Leaving the dialog without OK returns null before any action or view exists, so there is
        // nothing to release.
        if (dialog.DoModal() != ui::IDOK)
            return nullptr;
        const ORVANTA_CMN::ItemDescription method = dialog.getSelectedMethodDescription();
        const std::uint8_t tray = dialog.getSelectedTrayIndex();
        KV_COMMON::IKinematicInstrument& kinematic = Instrument().kinematicInstrument();
        ui::CWnd* parent = frame;
        if (m_rename) {
            // The rename action gets an ID looked up from the method's key, whereas the parameter
            // action below takes the key itself. Both are bound to the tray chosen in the dialog.
            auto action = TLX60::SendMethodNameAction::create(
                KV_COMMON::MethodIDAssociations::getMethodID(method.key), kinematic, tray);
            auto* view = new KV_COMMONGUI::RenameMethodView(Instrument(), action, method, tray);
            return created(view, view->create(parent));
        }
        auto action = TLX60::SendMethodParamsAction::create(method.key, kinematic, tray);
        auto* view = new KV_COMMONGUI::MethodEditorView(Instrument(), action, method, tray,
                                                        moduleString(kMethodSettingsText));
        return created(view, view->create(parent));
    }

private:
    const bool m_rename;
};

// A window of this module's own: the service views, the vacuum and pressure adjustment, the tube calibration.
class ModuleViewAction : public KV_COMMONGUI::BaseMaintenanceAction {
public:
    using ViewMaker = std::function<ui::CView*(KV_COMMONGUI::IInterimViscometerInstrument&, CChildFrame*)>;

    // The maker is called only when the window is opened. It has to return either a created view
    // or null, because CreateView passes its result on unchanged.
    ModuleViewAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, std::wstring name, unsigned description,
                     ViewMaker makeView)
        : BaseMaintenanceAction(instrument), m_name(std::move(name)), m_description(description),
          m_makeView(std::move(makeView)) {}
    ~ModuleViewAction() override { abort(); }

    std::wstring getDescription() override { return moduleString(m_description); }
    std::wstring getName() override { return m_name; }

protected:
    ui::CView* CreateView(CChildFrame* frame) override { return m_makeView(Instrument(), frame); }

private:
    const std::wstring m_name;
    const unsigned m_description;
    const ViewMaker m_makeView;
};

// The adjustment view takes its window title from the same string number, so menu entry and window
// read alike.
constexpr unsigned kAdjustVacuumPressureText = 34103;
constexpr unsigned kTubeCalibrationText = 34105;

// Has its own maker because this view is created through create, while the serviceView template
// calls Create.
Action* tubeCalibrationAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument) {
    return new ModuleViewAction(instrument, L"Tube Calibration", kTubeCalibrationText,
                                [](KV_COMMONGUI::IInterimViscometerInstrument& owner, CChildFrame* frame) {
                                    auto* view = new TLX60::TlxCalView(owner);
                                    return created(view, view->create(frame));
                                });
}

// Has its own maker because this view's constructor takes a pointer, which the serviceView
// template does not pass. Its Create asks for the service level again, so a user who has lost it
// since the menu opened gets null and the view is deleted.
Action* adjustVacuumPressureAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument) {
    return new ModuleViewAction(instrument, L"Adjust Vacuum Pressure Service", kAdjustVacuumPressureText,
                                [](KV_COMMONGUI::IInterimViscometerInstrument& owner, CChildFrame* frame) {
                                    auto* view = new TLX62::CAdjustVacuumPressureView(&owner);
                                    return created(view, view->Create(frame));
                                });
}

// A service view, made with the module's resources current.
template <class View> ModuleViewAction::ViewMaker serviceView() {
    return [](KV_COMMONGUI::IInterimViscometerInstrument& owner, CChildFrame* frame) -> ui::CView* {
        // Declared outside the inner block so that the pointer outlives the resource scope.
        View* view = nullptr;
        {
            // The scope covers the constructor only and has ended when Create runs. A view that
            // loads module resources during Create must open a scope of its own there.
            ui::ResourceModuleScope resources(platform::resources::findModule(kModuleName));
            view = new View(owner);
        }
        return created(view, view->Create(frame));
    };
}

} // namespace

// Returns a new action of which nothing here keeps a pointer. Valid indexes are 0 to 8 with the
// rename entry and 0 to 7 without it. Without it, index 6 becomes 7 and gives the micro boards
// entry, 7 becomes 8 and gives the tube calibration, and 8 becomes 9 and throws. Indexes below 6
// are the same either way.
Action* createConfigAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, int index, bool withRename) {
    // The rename entry exists only for firmware that can rename; the entries after it move up one.
    if (!withRename && index >= 6)
        ++index;
    // The case numbers are menu positions. Inserting or moving an entry before the rename entry
    // also means changing the 6 in the shift above.
    switch (index) {
    case 0:
        return new KV_COMMONGUI::PrintInstrumentSettingsAction(instrument, std::make_shared<TestActionManager>());
    case 1:
        return new KV_COMMONGUI::PrintTubeCalibrationCertificateAction(instrument);
    case 2:
        return new ParameterConfigAction(instrument, L"Temperature Configuration", kTemperatureSettingsText,
                                         L"Temperature", [](KV_COMMON::IKinematicInstrument& kinematic, std::uint8_t tray) {
                                             return TLX60::TemperatureConfigurationAction::create(kinematic, tray);
                                         });
    case 3:
        // The lambdas bring the differing create functions to one signature; this one takes an
        // extra flag between instrument and tray.
        return new ParameterConfigAction(instrument, L"Tube Configuration", kTubeSettingsText, L"Tube",
                                         [](KV_COMMON::IKinematicInstrument& kinematic, std::uint8_t tray) {
                                             return TLX60::SendTubeParamsAction::create(kinematic, false, tray);
                                         });
    case 4:
        return new ParameterConfigAction(instrument, L"Default Wash Configuration", kDefaultWashSettingsText,
                                         L"DefaultWash", [](KV_COMMON::IKinematicInstrument& kinematic, std::uint8_t tray) {
                                             return TLX60::SendDefaultWashParamsAction::create(kinematic, tray);
                                         });
    case 5:
        return new MethodAction(instrument, false);
    // Reached only with withRename set, since otherwise the shift has already turned 6 into 7.
    case 6:
        return new MethodAction(instrument, true);
    case 7:
        return new KV_COMMONGUI::MicroBoardsInfoAction(instrument);
    case 8:
        return tubeCalibrationAction(instrument);
    default:
        throw InvalidException();
    }
}

// The level is read on each call, before the index is looked at, so without it even a valid index
// throws the same exception as an unknown one. An action made earlier is not checked again here
// when its window opens.
Action* createServiceAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, int index) {
    // The Service menu is for service users only: for anyone else it has no entries.
    if (!TLX60::serviceLevelGranted())
        throw InvalidException();
    // The entries in menu order.
    switch (index) {
    // The View type given to serviceView must have a constructor taking the instrument by
    // reference and a Create that takes the frame and reports success.
    case 0:
        return new ModuleViewAction(instrument, L"Wash Tubes Service", 34100, serviceView<TLX60::CWashServiceView>());
    case 1:
        return new ModuleViewAction(instrument, L"Temperature Calibration Service", 34101, serviceView<TLX60::CTemperatureCalibrationView>());
    case 2:
        return new ModuleViewAction(instrument, L"Train Sensors Service", 34102, serviceView<TLX60::CTrainSensorsView>());
    case 3:
        return adjustVacuumPressureAction(instrument);
    case 4:
        return new ModuleViewAction(instrument, L"Motor Control Service", 34104,
                                    serviceView<TLX60::CMotorControlServiceView>());
    default:
        throw InvalidException();
    }
}

} // namespace TLX60GUI
