#pragma once

// The MiniLX sensor training service: prepares and starts the core's training action, follows it
// and shows the sensor lamps, and can clear every training level for a tube change. A standard
// model trains at its present target (form 3021); a low-temperature model at the temperatures of a
// list and at the 30 °C wash temperature (form 7003). The action's notifications and the driver's
// replies arrive on other threads: they only set flags under the view's lock and post to the
// view's window, whose handlers change the controls.

#include "appcore/instruments/ActionWatcher.h"
#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CNumEdit;

namespace HVXCMN {
class HVXLED;
}
namespace platform::ui {
class CSpinButtonCtrl;
}

namespace MINI_LX {

class CTrainSensorAction;
class CTemperatureList;

class ReplyRelay;
struct InstrumentStatus;

class ORVANTA_EXPORT CTrainSensorVw : public CServiceView, public ActionWatcher {
public:
    static constexpr int kStatus = 3076, kPrewash = 3079, kTripPointsOnly = 3084, kStart = 3078, kClear = 3114,
                         kTarget = 7032, kCurrent = 7033, kDone = 1078;
    static constexpr platform::ui::UINT kStatusMessage = 38416, kBegunMessage = 38417, kEndMessage = 38418,
                                        kReplyMessage = 38424;
    static constexpr unsigned kStrTitle = 617, kStrConfirmAbort = 704, kStrAbort = 705, kStrStart = 706,
                              kStrNotLearned = 711, kStrConfirmClear = 2005;
    static constexpr int kOptionPrewash = 1, kOptionTripPointsOnly = 2;

    ~CTrainSensorVw() override;

    bool Running() const { return m_running; }
    bool Clearing();
    // The text the training action begins with.
    virtual std::wstring BuildTrainingContext() = 0;
    // The start button's handler: aborts (after a question) while training runs, else starts.
    void OnStart();
    void OnClearAllTrainingLevels();
    CTrainSensorAction* TrainingAction() const { return m_action.get(); }

    void actionBegun(std::wstring context) override;
    void actionStatus(std::wstring context, std::wstring status) override;
    void actionFinished(std::wstring context) override;

protected:
    CTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName, unsigned templateId);

    bool OnCreated() override;
    void OnCancel() override { OnDone(); }
    void OnTick() override;
    void OnDestroy() override;

    // The two prompts of the model, with and without the wash first.
    virtual std::wstring Prompt(bool prewash) const = 0;
    virtual void InitControls() = 0;
    virtual void ReleaseControls() {}
    // Whether the sensor voltages are learned at every temperature to be trained.
    virtual bool AllLearned() = 0;
    virtual void Refresh(const InstrumentStatus& status) = 0;
    // The controls disabled while training runs, beyond the common ones.
    virtual std::vector<int> TrainingLockedControls() const = 0;
    virtual void OnMarksChanged() {}

    bool CanStart();
    bool ConfirmAbort();
    void OnActionBegin();
    void OnActionStatus();
    void OnActionEnd();
    void OnPrewashClicked();
    void OnTripPointsOnlyClicked();
    void OnCommandResponses();
    void OnDone();
    int Options() const;
    // The lamps and the two temperatures.
    void ShowSensorsAndTemperatures(const InstrumentStatus& status);
    // The tray (or raised cup) is in: byte 17 bit 7.
    static bool TrayIn(const InstrumentStatus& status);
    void ShowPrompt();

private:
    void Post(platform::ui::UINT message);

    std::unique_ptr<CTrainSensorAction> m_action;
    std::unique_ptr<ReplyRelay> m_replies;
    std::array<std::unique_ptr<HVXCMN::HVXLED>, 9> m_leds;
    std::mutex m_lock; // the flags and the text below
    bool m_running = false;
    bool m_clearing = false;
    bool m_marks = false;
    std::wstring m_statusText;
};

class ORVANTA_EXPORT CStandardTrainSensorVw : public CTrainSensorVw {
public:
    static constexpr int kPowerLevel = 1148;

    CStandardTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName);
    std::wstring BuildTrainingContext() override;
    // The prompt string of a model and firmware (pure, tested).
    static unsigned PromptId(bool motorised, bool opticalWindow, bool prewash);

protected:
    std::wstring Prompt(bool prewash) const override;
    void InitControls() override;
    bool AllLearned() override;
    void Refresh(const InstrumentStatus& status) override;
    std::vector<int> TrainingLockedControls() const override { return {kPowerLevel}; }

private:
    std::wstring m_prompts[2]; // without, with the wash first
};

class ORVANTA_EXPORT CLTTrainSensorVw : public CTrainSensorVw {
public:
    static constexpr int kWashTemperature = 3141, kWashVoltages = 3151, kWashTripPoints = 3152, kSoakTime = 3145,
                         kSoakSpin = 1083;
    static constexpr unsigned kStrEnterTemperatures = 709, kStrWashFirst = 710, kStrNo = 810, kStrYes = 811;
    static constexpr double kWashCelsius = 30.0;

    CLTTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName);
    ~CLTTrainSensorVw() override;
    std::wstring BuildTrainingContext() override;
    // The temperatures to train at, "%.2f|" each in degrees Celsius: the wash temperature when it is
    // chosen, then the list's.
    std::wstring ListTemperatures();
    CTemperatureList* TemperatureList() const { return m_list.get(); }
    void RefreshTrainingMarks();

protected:
    std::wstring Prompt(bool prewash) const override;
    void InitControls() override;
    void ReleaseControls() override;
    bool AllLearned() override;
    void Refresh(const InstrumentStatus& status) override;
    std::vector<int> TrainingLockedControls() const override;
    void OnMarksChanged() override { RefreshTrainingMarks(); }

private:
    bool SomethingToTrain();
    std::vector<double> TrainingTemperatures();

    std::unique_ptr<CTemperatureList> m_list;
    std::unique_ptr<CNumEdit> m_soakTime;
    std::unique_ptr<platform::ui::CSpinButtonCtrl> m_soakSpin;
    std::wstring m_prompts[2];
};

// The Service menu's "Train Tube Sensors": the low-temperature view on a low-temperature model.
class ORVANTA_EXPORT CTrainSensorSvc : public CServiceViewAction {
public:
    explicit CTrainSensorSvc(C_Viscometer& instrument);
    static std::unique_ptr<CTrainSensorSvc> Create(C_Viscometer& instrument) {
        return std::make_unique<CTrainSensorSvc>(instrument);
    }
    static std::wstring GetActionName(C_Viscometer& instrument) { return CTrainSensorSvc(instrument).getName(); }
};

} // namespace MINI_LX
