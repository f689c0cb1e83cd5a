#pragma once

#include "platform/system/Export.h"

#include <optional>
#include <string>

namespace TLX60 {

// What a TLX60 action reports when a command's reply is missing or of another type.
struct ReplyFault {
    // From the module's string table, shown to the user.
    std::wstring message;
    // English, for the error log.
    std::string logText;
};

// The reply check shared by the TLX60 service, configuration and instrument actions: a reply must
// carry exactly the two-letter code of the command under way. The log texts name the action and
// both codes, for example "TLX60::HomeTrayAction - received 'PM' while waiting for response to 'HM'
// command.".
class ORVANTA_EXPORT ActionReplyCheck {
public:
    // actionName: namespace and class ("TLX60::HomeTrayAction"); the messages are string-table ids.
    // kindLetter is written before each code in the log ("Q" for queries); noun ends the log text
    // ("command", "query"); detail follows the noun (" for the 'X' method").
    ActionReplyCheck(std::string actionName, unsigned timeoutMessage, unsigned wrongReplyMessage,
                     std::string kindLetter = std::string(), std::string noun = "command",
                     std::string detail = std::string());

    // Empty when the reply belongs to the command. Codes are compared as whole strings, so a reply
    // code that merely begins with the command's is a wrong reply.
    std::optional<ReplyFault> check(const std::wstring& commandType, const std::wstring& replyType,
                                    bool timedOut) const;

    const std::string& actionName() const { return m_actionName; }

private:
    std::string Quoted(const std::wstring& code) const;

    std::string m_actionName;
    unsigned m_timeoutMessage;
    unsigned m_wrongReplyMessage;
    std::string m_kindLetter;
    std::string m_noun;
    std::string m_detail;
};

} // namespace TLX60
