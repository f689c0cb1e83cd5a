/*
 * Wraps the boot loader command in a service action that checks the user's right at the start of
 * each run. A run without that right goes to RefuseRun and never reaches the base class's run; a
 * permitted one is passed on unchanged, with the tray's busy state as its wait form. The command
 * itself is loaded at construction, independently of the user.
 */
#include "tlx60/actions/RunBootloaderAction.h"

#include "kincore/IKinematicInstrument.h"
#include "tlx60/actions/ActionDescriptionText.h"
#include "tlx60/actions/ServiceAccess.h"
#include "tlx60/protocol/RunBootloader.h"

namespace TLX60 {

namespace {

namespace runbootloader {
constexpr unsigned kDisplayName = 1118;
constexpr unsigned kDescription = 1119;
constexpr unsigned kMsgTimeout = 270;
constexpr unsigned kMsgWrongReply = 271;
constexpr const char* kActionName = "TLX60::RunBootloaderAction";
} // namespace runbootloader

} // namespace

std::shared_ptr<ORVANTA_CMN::IAction> RunBootloaderAction::create(KV_COMMON::IKinematicInstrument& instrument,
                                                                  std::uint8_t elementIndex) {
    return std::make_shared<RunBootloaderAction>(ConstructionKey{}, instrument, elementIndex);
}

ORVANTA_CMN::ActionDescription RunBootloaderAction::actionDescription() {
    return describeAction(L"Run Bootloader Action", runbootloader::kDisplayName, runbootloader::kDescription,
                          ORVANTA_CMN::ActionDescription::kServiceType);
}

RunBootloaderAction::RunBootloaderAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                         std::uint8_t elementIndex)
    : CommonServiceAction(actionDescription(), instrument,
                          ActionReplyCheck(runbootloader::kActionName, runbootloader::kMsgTimeout,
                                           runbootloader::kMsgWrongReply),
                          WaitForm::TrayBusy),
      m_elementIndex(elementIndex) {
    // Loading is not guarded by the service level, so the action can be made for any user; the
    // check in run() is what holds the command back.
    LoadCommandVector();
}

void RunBootloaderAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                              const std::wstring& context) {
    // Asked at every run: the user may have changed since the action was made.
    if (!ServiceAccess::granted()) {
        // The watcher is moved into the refusal, so the return below is needed twice over: falling
        // through would start the command and would hand the base a watcher that has been moved
        // from.
        RefuseRun(std::move(watcher), context, ServiceAccess::refusalMessage(),
                  std::string(runbootloader::kActionName) +
                      " - refused: the boot loader needs a user with service level.");
        return;
    }
    CommonServiceAction::run(std::move(watcher), context);
}

void RunBootloaderAction::LoadCommandVector() {
    // The constructor has already loaded the command, so a later call stops here and does not
    // queue it a second time.
    if (!CommandVector().empty())
        return;
    CommandVector().push_back(RunBootloader::create(Instrument(), CommandClientFromThis()));
    GetParameters();
}

} // namespace TLX60
