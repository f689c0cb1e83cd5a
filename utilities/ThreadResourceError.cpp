/*
 * Composes the technical text first, then attaches the level, a non-empty user message and the
 * exception being handled to the new object, which is returned by value so that the caller does
 * the throwing.
 */
#include "utilities/ThreadResourceError.h"

namespace HVXCMN {

std::string ThreadResourceText(std::string_view context, std::string_view failureText) {
    std::string text(context);
    text += " due to thread_resource_error '";
    text += failureText;
    text += "'.\n";
    return text;
}

HVXResourceException ThreadResourceError(const ThreadResourceFailure& failure, std::string_view failureText) {
    HVXResourceException error(ThreadResourceText(failure.context, failureText));
    error << tagExceptionLevel(failure.level);
    if (!failure.userMessage.empty())
        error << tagUserMessage(failure.userMessage);
    error << tagNestedException(boost::current_exception());
    return error;
}

} // namespace HVXCMN
