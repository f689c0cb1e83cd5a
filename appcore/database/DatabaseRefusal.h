#pragma once

// Why the database refused a change, as the user reads it: one text per kind of refusal the engine
// reports (a full disk, a lock, a read-only or unreadable file), in the user's language.

#include <optional>
#include <string>

namespace APPCORE {

// The text of the engine's primary result code; nothing for a code of no kind named here.
std::optional<std::wstring> knownRefusal(int primaryCode);

} // namespace APPCORE
