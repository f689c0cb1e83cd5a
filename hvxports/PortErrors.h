#pragma once

// How the port library builds its exceptions: level 2, a user message of the port name, " : " and a
// string-table entry, and a technical text
//   <source> " : " <context> " due to " <cause> [" '" <caught error's text> "'"] ".\n"
// Internal to the library.

#include "utilities/HVXException.h"
#include "utilities/ThreadResourceError.h"

#include <string>
#include <string_view>

namespace HVXCMN::porterrors {

constexpr const char* kModuleName = "hvxports";

// String-table entries of the port library.
constexpr unsigned kMsgSerialConnect = 101;
constexpr unsigned kMsgSerialResource = 102;
constexpr unsigned kMsgSerialConfigure = 103;
constexpr unsigned kMsgSerialRead = 104;
constexpr unsigned kMsgSerialWrite = 105;
constexpr unsigned kMsgFileConnect = 107;
constexpr unsigned kMsgFileResource = 108;
constexpr unsigned kMsgFileWrite = 111;
constexpr unsigned kMsgFileNotRegular = 112;

// Cause texts.
constexpr const char* kCauseSystem = "system_error";
constexpr const char* kCauseStd = "std::exception";
constexpr const char* kCauseInvalidArgument = "Invalid Argument";

// The context with its '%s' replaced by the argument (classic locale).
std::string formatContext(std::string_view context, const std::string& argument);

std::string technicalText(const std::string& source, std::string_view context, std::string_view cause,
                          const std::string* caughtText = nullptr);

// portName " : " and the entry in the user's language.
std::wstring userMessage(const std::wstring& portName, unsigned messageId);

template <class Exception>
Exception makeError(const std::string& source, const std::wstring& portName, std::string_view context,
                    std::string_view cause, unsigned messageId, const std::string* caughtText = nullptr) {
    Exception error(technicalText(source, context, cause, caughtText));
    error << tagExceptionLevel(HVXLevel2) << tagUserMessage(userMessage(portName, messageId));
    return error;
}

// What a worker thread's outermost handler does with an exception of the family: a level-2 exception
// goes to the logger as level 1, since the thread that met it has dealt with it by ending.
void logFromThread(HVXException& error);
// Hands the exception to the process's exception logger unchanged.
void log(const HVXException& error);

// The description of a lock or thread failure for ThreadResourceError: "<source> : <context>", level
// 2 and the port's user message. Made only when called; the arguments must outlive the call.
inline auto resourceFailure(const std::string& source, const std::wstring& portName, std::string_view context,
                            unsigned messageId) {
    return [source = &source, portName = &portName, context, messageId] {
        return ThreadResourceFailure{*source + " : " + std::string(context), HVXLevel2,
                                     userMessage(*portName, messageId)};
    };
}

// The exception for a lock or thread failure met in the handler, for a thread to log.
inline HVXResourceException resourceError(const std::string& source, const std::wstring& portName,
                                          std::string_view context, unsigned messageId,
                                          const std::string& failureText) {
    return ThreadResourceError(resourceFailure(source, portName, context, messageId)(), failureText);
}

} // namespace HVXCMN::porterrors
