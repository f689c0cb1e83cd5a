/*
 * Compares the current user's security level with the service level, taking the level from a
 * replaceable function when one is set and from the client-side security manager otherwise.
 */
#include "tlx60/actions/ServiceAccess.h"

#include "framework/IClientSideSecurityManager.h"
#include "framework/InterimSecurityManager.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <mutex>
#include <utility>

namespace TLX60 {

namespace {

// "This change requires a user with service level."
constexpr unsigned kMsgServiceLevelRequired = 274;

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<ORVANTA_CMN::SecurityLevel()>& levelSource() {
    static std::function<ORVANTA_CMN::SecurityLevel()> source;
    return source;
}

} // namespace

bool ServiceAccess::granted() {
    std::function<ORVANTA_CMN::SecurityLevel()> source;
    {
        // The function is copied under the lock and called after the lock is released, so a slow
        // source does not hold up other threads and one that calls setLevelSource does not
        // deadlock.
        std::lock_guard lock(sourceMutex());
        source = levelSource();
    }
    const ORVANTA_CMN::SecurityLevel level =
        source ? source() : ClientSideSecurityManager()->currentSecurityLevel();
    return level >= ORVANTA_CMN::SecurityLevelService;
}

std::wstring ServiceAccess::refusalMessage() {
    return LoadTLX60String(kMsgServiceLevelRequired);
}

void ServiceAccess::setLevelSource(std::function<ORVANTA_CMN::SecurityLevel()> source) {
    std::lock_guard lock(sourceMutex());
    levelSource() = std::move(source);
}

} // namespace TLX60
