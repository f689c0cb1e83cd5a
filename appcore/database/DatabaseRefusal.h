#pragma once

// Why the database refused a change, as the user reads it: one text per kind of refusal the engine
// reports (a full disk, a lock, a read-only or unreadable file), in the user's language.

#include <filesystem>
#include <optional>
#include <string>

namespace APPCORE {

// The text of the engine's primary result code; nothing for a code of no kind named here. A
// read-only database while this program was refused its hold on it is told as that refusal.
std::optional<std::wstring> knownRefusal(int primaryCode);

// Why the lock file of a database could not be had: the system's reason (the error number) and,
// where the file can be looked at, its owner and mode ("Permission denied; owner anna, mode 0600").
std::wstring lockFileRefusal(const std::filesystem::path& lockFile, int error);

} // namespace APPCORE
