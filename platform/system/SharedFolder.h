#pragma once

// Files and folders the program makes in a folder several users of the system may share: a lab's
// data folder, made group-writable for its users, with the registry and the database in it. What
// one user's program made there, the next user's program takes.
//
// Where the folder's group may write the folder, they are made that group's to read and write (a
// folder also to search) as the folder is, whatever the maker's umask keeps from new files (the
// usual 022 would keep the group from writing), and given the folder's group. Anywhere else, and to
// the others always, they are the owner's alone, 0600 and 0700, as the program's own data folder
// (0700) has them: results, logs and settings are not shown to every user of the machine.
//
// A lock file that is there is opened for writing where the user may, else for reading only: an
// flock needs no more, so that a lock file another user left (one an earlier release made 0644, say)
// keeps out nobody who may read it.

#include "platform/system/Export.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform::files {

struct LockFileDescriptor {
    int fd = -1;           // -1 when the lock file could not be opened nor made
    bool writable = false; // opened for writing as well (read only when the user may not write it)
    int error = 0;         // the system's error number when fd is -1
};

// Opens the lock file (made when missing, as above) without following a symbolic link (ELOOP) and
// without waiting for a writer; a folder in its place is refused (EISDIR). The caller closes fd.
ORVANTA_EXPORT LockFileDescriptor openLockFile(const std::filesystem::path& file);

// The permission bits of a file made in folder, as above: 0660 in a folder of 0770, 2770 or 2775,
// 0600 in one of 0700 or 0755.
ORVANTA_EXPORT mode_t sharedFileMode(const std::filesystem::path& folder);

// Makes the folder (its parent must be there), as above after its parent; true when it is there
// as a folder now, else false with errno.
ORVANTA_EXPORT bool makeSharedFolder(const std::filesystem::path& folder);

// Gives a file or folder just made at fd, in folder, its group and permission bits as above
// (mode: sharedFileMode's, or a folder's). Failures are left: the file stays as the system made it.
ORVANTA_EXPORT void shareLikeFolder(int fd, const std::filesystem::path& folder, mode_t mode);

// How a refusal names what stands in a lock file's or a database's place: its owner's name (the
// number where the system knows no name for it) and its permission bits as four octal digits.
ORVANTA_EXPORT std::string ownerName(uid_t user);
ORVANTA_EXPORT std::string modeText(mode_t mode);

} // namespace platform::files
