#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

// Base of the TLX60 firmware commands ("C" lines). Adds the context bytes that the running action
// hands over before sending: the first is the element (bath) the command works on. Every command is
// answered by the status reply, which fits 170 characters.
class ORVANTA_EXPORT CommonKVCommand : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 170;
    // Sent in place of a context number the action did not give.
    static constexpr std::uint8_t kNoContext = 0xFF;

    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

    // Appends the comma-separated decimal numbers of the context to the context bytes (earlier bytes
    // stay). An empty text changes nothing. Throws HVXCMN::HVXInvalidArgumentException, appending
    // nothing, when a piece is not a number from 0 to 255 (blanks around it allowed).
    void applyContext(const std::wstring& context) override;

    const std::vector<std::uint8_t>& contextBytes() const { return m_contextBytes; }

protected:
    CommonKVCommand(const std::wstring& addressText, const std::wstring& code,
                    std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    // The context byte at the position, kNoContext when the action gave fewer numbers.
    std::uint8_t ContextByte(std::size_t position) const;
    // The element byte that opens most command fields: the first context byte.
    std::uint8_t ElementByte() const { return ContextByte(0); }

private:
    std::vector<std::uint8_t> m_contextBytes;
};

} // namespace KV_COMMON
