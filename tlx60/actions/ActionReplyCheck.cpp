/*
 * Decides whether a reply fits the command under way and, if not, composes two texts: a
 * string-table message for the user and an English line for the log. The object holds just the
 * wording given at construction, so one check can serve a whole series of commands.
 */
#include "tlx60/actions/ActionReplyCheck.h"

#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/StringUtilities.h"

#include <utility>

namespace TLX60 {

ActionReplyCheck::ActionReplyCheck(std::string actionName, unsigned timeoutMessage,
                                   unsigned wrongReplyMessage, std::string kindLetter, std::string noun,
                                   std::string detail)
    : m_actionName(std::move(actionName)), m_timeoutMessage(timeoutMessage),
      m_wrongReplyMessage(wrongReplyMessage), m_kindLetter(std::move(kindLetter)), m_noun(std::move(noun)),
      m_detail(std::move(detail)) {}

std::optional<ReplyFault> ActionReplyCheck::check(const std::wstring& commandType,
                                                  const std::wstring& replyType, bool timedOut) const {
    const std::string tail = " " + m_noun + m_detail + ".";
    // A timeout is tested first, so the reply type is ignored then, even if it equals the
    // command's.
    if (timedOut)
        return ReplyFault{LoadTLX60String(m_timeoutMessage),
                          m_actionName + " - timedout while waiting for response to " + Quoted(commandType) +
                              tail};
    if (replyType == commandType)
        return std::nullopt;
    return ReplyFault{LoadTLX60String(m_wrongReplyMessage),
                      m_actionName + " - received " + Quoted(replyType) + " while waiting for response to " +
                          Quoted(commandType) + tail};
}

std::string ActionReplyCheck::Quoted(const std::wstring& code) const {
    // Kind letter "Q" and code "BT" give 'QBT'.
    return "'" + m_kindLetter + HVXCMN::WStringToString(code) + "'";
}

} // namespace TLX60
