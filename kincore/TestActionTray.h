#pragma once

#include "kincore/ITestActionTray.h"
#include "kincore/NullAction.h"
#include "platform/system/Export.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IActionThread;
}

namespace KV_COMMON {

// A tray of size positions over an action thread whose queue always keeps size entries. Sample
// tests (actions of the test kind) carry the context "<tube>,<position>,255"; a model-specific tray
// may put service actions of its own between the tests, which the index mapping passes over.
// Copies share the thread. The queue state lives in the thread, which serialises its operations;
// the tray's own members change only while the thread is idle.
class ORVANTA_EXPORT TestActionTray : public virtual ITestActionTray {
public:
    // A tray full of null actions.
    static std::shared_ptr<ITestActionTray> create(std::uint8_t tubeIndex, std::uint8_t size);
    // The same with null actions that last nullRunTime (trays under test).
    static std::shared_ptr<ITestActionTray> create(std::uint8_t tubeIndex, std::uint8_t size,
                                                   std::chrono::milliseconds nullRunTime);

    TestActionTray(const TestActionTray& other);
    TestActionTray& operator=(const TestActionTray& other);
    ~TestActionTray() override;

    void abort() override;
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> actionError(std::uint8_t index) override;
    ORVANTA_CMN::ActionStatus actionStatus(std::uint8_t index) override;
    std::shared_ptr<ORVANTA_CMN::IAction> currentAction() override;
    std::uint8_t currentRunningIndex() override;
    std::shared_ptr<ORVANTA_CMN::IAction> getAction(std::uint8_t index) override;
    void getActionParameters(std::uint8_t index,
                             std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& parameters) override;
    std::uint8_t getTraySize() const override;
    bool insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t position, bool shift) override;
    bool modifiablePosition(std::uint8_t position) override;
    void pause(bool afterCurrent) override;
    bool paused() override;
    bool pausePending() override;
    bool removeAction(std::uint8_t position, bool compact) override;
    bool removeAll() override;
    void resume() override;
    bool running() override;
    bool setTraySize(std::uint8_t size) override;
    bool start(std::shared_ptr<ORVANTA_CMN::IActionWatcher> actionWatcher,
               std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> threadWatcher) override;

    // "<first>,<second>,<third>" in decimal.
    std::wstring FormatContext(std::uint16_t first, std::uint16_t second, std::uint16_t third) const;
    // The first two numbers of a context text, each kept to its low 8 bits; 255 where missing.
    void ParseContext(const std::wstring& context, std::uint8_t& first, std::uint8_t& second) const;

protected:
    TestActionTray(std::uint8_t tubeIndex, std::uint8_t size,
                   std::chrono::milliseconds nullRunTime = NullAction::kRunTime);

    // Fills the queue with size null actions; false when one was refused (or size is 0).
    bool InitTray();
    // Queues the action before the entry at index (appends for 255 or past the end) and drops the
    // entry that then stands past the tray's size.
    bool AddAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t index, bool refuseWhileBusy);
    // Takes the entry out and puts a null action at the end (compact) or in its place.
    bool RemoveAction(std::uint8_t position, bool compact, bool force);
    // Renumbers the contexts of the tests from the position on.
    void ModifyContexts(std::uint8_t from);
    // Queue index of the test at the position, passing over entries that are no tests.
    std::uint8_t DetermineRealIndex(std::uint8_t position);
    // Position of the test at the queue index; an entry that is no test keeps its index.
    std::uint8_t DetermineTestIndex(std::uint8_t queueIndex);
    bool IsNullAction(std::uint8_t position);
    std::shared_ptr<ORVANTA_CMN::IAction> MakeNullAction() const;

    std::uint8_t GetRealSize() const;
    std::uint8_t TubeIndex() const;
    std::shared_ptr<ORVANTA_CMN::IActionThread> TrayThread() const;

private:
    static bool IsTest(const std::shared_ptr<ORVANTA_CMN::IAction>& action);
    // Number of entries in the queue.
    std::size_t QueueLength();

    std::shared_ptr<ORVANTA_CMN::IActionThread> m_thread;
    std::uint8_t m_size;
    std::uint8_t m_tubeIndex;
    std::chrono::milliseconds m_nullRunTime;
};

} // namespace KV_COMMON
