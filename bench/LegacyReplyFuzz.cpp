// Fuzz target for the legacy reply parser that the TLX-41 driver runs on every frame: the
// frame itself, the status bytes in both byte orders, the model text and the self-test word, and the
// frame rule a link uses. Each input byte after the first becomes one character.
// Run:
//   legacy_reply_fuzz -runs=100000 <scratch folder> bench/fuzz/corpus/legacy_reply_fuzz
// (built with clang it is a libFuzzer program: it adds what it finds to the first folder, and takes
// its own flags too)

#include "legacy/protocol/LegacyFrame.h"
#include "legacy/protocol/LegacyReplyFrameRule.h"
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
            (void)LX_41::LegacyReplyFrameRule().replyText(text, L"3", selector);
        } else {
            const LX_41::ReplyPacket reply = LX_41::ParseReplyFrame(text, L'3');
            (void)LX_41::StatusFromReply(reply, false);
            (void)LX_41::StatusFromReply(reply, true);
            (void)LX_41::ParseModelText(LX_41::ModelText(L'3', reply));
            (void)LX_41::SelfTestWord(reply);
            (void)LX_41::FirmwareHundredths(text);
        }
    } catch (const HVXCMN::HVXException&) {
        // Rejection is the expected answer to most inputs.
    }
    return 0;
}
