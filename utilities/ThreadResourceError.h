#pragma once

// How every library reports a mutex it cannot lock or a thread it cannot start: an
// HVXResourceException of the library's level and user message, the failure nested, whose text reads
//   <context> " due to thread_resource_error '" <failure's text> "'.\n"

#include "platform/system/Export.h"
#include "utilities/HVXException.h"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace HVXCMN {

// Where the failure happened and what the user is told; an empty user message attaches none.
struct ThreadResourceFailure {
    std::string context;
    HVXExceptionLevel level = HVXLevel0;
    std::wstring userMessage;
};

ORVANTA_EXPORT std::string ThreadResourceText(std::string_view context, std::string_view failureText);

// Call it inside the handler of the failure: the exception being handled is nested.
ORVANTA_EXPORT HVXResourceException ThreadResourceError(const ThreadResourceFailure& failure,
                                                        std::string_view failureText);

// describe() returns the ThreadResourceFailure; it is called only when something has failed, so that
// no string table is read on the way to a lock.
template <class Describe>
[[noreturn]] void RaiseThreadResourceError(Describe&& describe, const std::exception& failure) {
    BOOST_THROW_EXCEPTION(ThreadResourceError(describe(), failure.what()));
}

// Locks the mutex; a failure to lock is raised by RaiseThreadResourceError.
template <class Mutex, class Describe>
std::unique_lock<Mutex> LockOrRaise(Mutex& mutex, Describe&& describe) {
    try {
        return std::unique_lock<Mutex>(mutex);
    } catch (const std::system_error& failure) {
        RaiseThreadResourceError(describe, failure);
    }
}

} // namespace HVXCMN
