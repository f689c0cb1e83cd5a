#pragma once

// Trains the tube's sensors as a service action holding the sensor-training flag: homes the tray,
// optionally washes first, learns the sensor levels, pulls oil and adjusts the trip points, then
// washes. CTrainSensors works at the bath's set point; CLTTrainSensors (low-temperature models)
// learns and adjusts at each temperature of a list with its own soak times, and always puts the
// tube's test parameters and the standby temperature back, also after a failure or a stop.
//
// Contexts: "tray,position,flags" (flags bit 0 wash first, bit 1 skip learning where the sensor is
// already learned); the low-temperature one adds ",seconds,T1|T2|...|" (text after the last "|" is
// ignored). The views follow the training by the status calls whose context is "LEARNED" or
// "ADJUSTED" (empty text), one after each temperature learned or adjusted.

#include "minilx/actions/CMiniLXAction.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace MINI_LX {

class ORVANTA_EXPORT CTrainSensorAction : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 617, kStrPreparing = 708, kStrParamsNotRestored = 3015;
    static constexpr int kFlagWashFirst = 0x01, kFlagSkipLearned = 0x02;
    static constexpr std::chrono::milliseconds kSettleTime{30000}; // after the wash-first
    static constexpr const wchar_t* kLearned = L"LEARNED";
    static constexpr const wchar_t* kAdjusted = L"ADJUSTED";
    // Step codes of the machines (an abort throws the code of the machine it stopped).
    enum Step : int {
        kStepHome = 1,
        kStepWashFirst = 2,
        kStepSoakTimes = 3,
        kStepLearnTemperature = 4,
        kStepLearn = 5,
        kStepMoveTray = 6,
        kStepPull = 7,
        kStepStandbyPull = 8,
        kStepAdjustTemperature = 9,
        kStepSoak = 10,
        kStepAdjust = 11,
        kStepFinalWash = 12,
        kStepStandby = 12,
        kStepLowFinalWash = 13,
        kStepRestoreParams = 14,
        kStepRestoreStandby = 15
    };

    // A CLTTrainSensors on a low-temperature model, else a CTrainSensors.
    static std::unique_ptr<CTrainSensorAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    // Throws ActionException (level 1, stored): 305 for an invalid context, 303 while running (also
    // while a stopped run still restores the instrument) or while the instrument is busy, 304 when no
    // worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    std::wstring getName() override { return L"Train Sensors Action"; }
    int tube() override { return -1; }
    // Reads the context into the action; false when it is invalid. Action lock held.
    virtual bool parseContext(const std::wstring& context);

protected:
    // What begin hands the worker: the worker never takes the action lock.
    struct Run : ActionRun {
        using ActionRun::ActionRun;
        bool washFirst = false, skipLearned = false;
        std::uint16_t trainingTime = 0; // s
        std::vector<double> temperatures;
    };

    explicit CTrainSensorAction(C_Viscometer& instrument);
    // Stops the worker, a restore included; the first thing of every final destructor.
    void Close();

    // Action lock held.
    virtual void FillRun(Run& run) const;
    // Worker.
    virtual void prepare(Run&) {}
    virtual void learn(Run& run) = 0;
    virtual void adjust(Run& run) = 0;
    virtual void restore(Run&) {}

    void Take(const TubeContext& context);
    static void Marker(ActionRun& run, const wchar_t* marker);
    static void Wash(Run& run, int stepCode);

    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;

    int m_trayNumber = 0, m_trayIndex = 0, m_position = 0;
    bool m_washFirst = false, m_skipLearned = false;

private:
    // The worker runs from begin to the end of its restore, which goes on after a stop.
    std::atomic<bool> m_working{false};
    std::mutex m_restoreLock;
    bool m_closing = false;
    ActionRun* m_restoring = nullptr;
};

class ORVANTA_EXPORT CTrainSensors final : public CTrainSensorAction {
public:
    explicit CTrainSensors(C_Viscometer& instrument) : CTrainSensorAction(instrument) {}
    ~CTrainSensors() override { Close(); }

protected:
    void learn(Run& run) override;
    void adjust(Run& run) override;
};

class ORVANTA_EXPORT CLTTrainSensors final : public CTrainSensorAction {
public:
    explicit CLTTrainSensors(C_Viscometer& instrument);
    ~CLTTrainSensors() override { Close(); }

    std::uint16_t TrainingTime() const { return m_trainingTime; }
    const std::vector<double>& Temperatures() const { return m_temperatures; }

    bool parseContext(const std::wstring& context) override;

protected:
    void FillRun(Run& run) const override;
    void prepare(Run& run) override;
    void learn(Run& run) override;
    void adjust(Run& run) override;
    void restore(Run& run) override;

private:
    std::uint16_t m_trainingTime = 0;
    std::vector<double> m_temperatures;
};

} // namespace MINI_LX
