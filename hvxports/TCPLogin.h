#pragma once

// The login handshake between a TCP server port and its clients. Login messages are frames: U+00FE,
// the text, U+00FF, one byte per character on the wire, no terminator or length. The server prompts
// with "ENTER PASSWORD" (answered with the password, "INVALID PASSWORD" on a mismatch) and
// "ENTER CLIENT ADDRESS" (answered with any text), then "READY"; from then on the connection carries
// unframed text. Internal to the port library.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace HVXCMN::tcplogin {

constexpr wchar_t kFrameStart = L'\u00FE';
constexpr wchar_t kFrameEnd = L'\u00FF';

constexpr std::wstring_view kEnterPassword = L"ENTER PASSWORD";
constexpr std::wstring_view kInvalidPassword = L"INVALID PASSWORD";
constexpr std::wstring_view kEnterClientAddress = L"ENTER CLIENT ADDRESS";
constexpr std::wstring_view kReady = L"READY";

// A login frame is a password or a client address; anything longer than this before its end marker
// is not a login, and keeping it would let a peer fill the host's memory.
constexpr std::size_t kMaxFrameLength = 1024;
// Bytes of a login that lie outside any frame are dropped; a client sends none, so past this many
// the login ends.
constexpr std::size_t kMaxBytesOutsideFrames = 1024;

// Shown in a port's state text in place of the password. A state text that gives it back as the
// password keeps the stored one, so a caller can read a state, change another field and write it back.
constexpr std::wstring_view kPasswordMask = L"********";

// The connection key of no connection, and the separator of a key's address and port.
constexpr std::wstring_view kNoConnectionKey = L"0.0.0.0,0";

std::wstring frame(std::wstring_view text);

enum class FrameCheck { NotAFrame, TooLong, Partial, Complete };
// Appends the piece to the accumulator and tells what it now holds: NotAFrame (it does not begin
// with the start marker) or TooLong (it runs past kMaxFrameLength before an end marker), both
// clearing the accumulator; Partial (begun, no end marker yet) or Complete: the first frame, markers
// included, is moved into frame and what followed it stays in the accumulator. TCP keeps no message
// boundaries, so a frame may come in pieces and may share a read with what the peer sent next.
FrameCheck takeFrame(std::wstring& accumulator, const std::wstring& piece, std::wstring& frame);

// The text with its first comma-separated field (a password) replaced by the mask; for exception
// texts, which must never carry a password.
std::string maskedStateText(const std::wstring& stateText);

// Each byte becomes the character of the same value.
std::wstring bytesToText(const unsigned char* bytes, std::size_t size);

// Field 2 of a state text: 0 or 1 (read as ConvertStringW reads numbers); false when it is neither.
bool parseFlag(const std::wstring& field, bool& value);

} // namespace HVXCMN::tcplogin
