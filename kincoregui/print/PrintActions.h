#pragma once

// The printing entries of an instrument's configuration menu. They open no window: edit asks,
// prints and answers whether it printed.

#include "kincoregui/maintenance/BaseMaintenanceAction.h"
#include "platform/system/Export.h"

#include <memory>

namespace KV_COMMONGUI {

class ITestActionManager;

// "Print Instrument Settings": the instrument's parameters, each tray's, and the chosen test methods'.
class ORVANTA_EXPORT PrintInstrumentSettingsAction : public BaseMaintenanceAction {
public:
    PrintInstrumentSettingsAction(IInterimViscometerInstrument& instrument, std::shared_ptr<ITestActionManager> manager);
    ~PrintInstrumentSettingsAction() override { abort(); }

    bool edit() override;
    std::wstring getDescription() override;
    std::wstring getName() override { return L"Print Instrument Settings"; }
    long performCreation() override { return 0; }

protected:
    platform::ui::CView* CreateView(CChildFrame*) override { return nullptr; }

private:
    std::shared_ptr<ITestActionManager> m_manager;
};

// "Print Tube Calibration": the certificate of one stored tube calibration, and its ".dat" file.
class ORVANTA_EXPORT PrintTubeCalibrationCertificateAction : public BaseMaintenanceAction {
public:
    explicit PrintTubeCalibrationCertificateAction(IInterimViscometerInstrument& instrument);
    ~PrintTubeCalibrationCertificateAction() override { abort(); }

    bool edit() override;
    std::wstring getDescription() override;
    std::wstring getName() override { return L"Print Tube Calibration Action"; }
    long performCreation() override { return 0; }

protected:
    platform::ui::CView* CreateView(CChildFrame*) override { return nullptr; }
};

} // namespace KV_COMMONGUI
