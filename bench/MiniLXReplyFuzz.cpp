// Fuzz target for the MiniLX reply parser that the driver runs on every frame and a link uses
// as its frame rule: the frame, the status in both byte orders and by firmware, the identification
// and the training table. Each input byte after the first becomes one character.
// Run:
//   minilx_reply_fuzz -runs=100000 <scratch folder> bench/fuzz/corpus/minilx_reply_fuzz
// (built with clang it is a libFuzzer program: it adds what it finds to the first folder, and takes
// its own flags too)

#include "minilx/protocol/MiniLXFrame.h"
#include "minilx/protocol/MiniLXReplyFrameRule.h"
#include "utilities/HVXException.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::wstring text(data + 1, data + size);
    try {
        if (selector & 1) {
            (void)MINI_LX::MiniLXReplyFrameRule().replyText(text, L"1", selector);
        } else {
            const MINI_LX::ReplyPacket reply = MINI_LX::ParseReply(text, L'1');
            (void)MINI_LX::StatusFromReply(reply, false, selector & 2 ? 205 : 235);
            (void)MINI_LX::StatusFromReply(reply, true, 235);
            (void)MINI_LX::TrainingFromReply(reply, (selector & 4) != 0);
            (void)MINI_LX::ParseIdentity(LX_41::ModelText(L'1', reply));
            (void)MINI_LX::FirmwareVersion(text);
        }
    } catch (const HVXCMN::HVXException&) {
        // Rejection is the expected answer to most inputs.
    }
    return 0;
}
