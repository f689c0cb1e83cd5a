#pragma once

// Marks the lab relies on at the next start (a tube left unwashed, a solvent blank whose last
// measurement could not be kept), for when the store they belong to (the registry, the database)
// refuses them: a full disk must not make the program forget them. They go into a small file of
// the data folder ("marks.reserved") whose room is allocated in full when it is first opened (at
// the start, while the disk has room), so that a mark is written into room already set aside; each
// change is written in place and synced before it returns, so that it outlives the program's end
// and a kill. A slot whose check fails (a write cut by a power loss) counts as free.
//
// The processes of one data folder share the file (an exclusive lock while it changes); it is made
// with the folder's group permissions, so the users of a shared folder read and clear each other's
// marks. A file that cannot be opened for writing is read where it can be; anything other than a
// regular file at the path is left as it is and holds no mark. Any thread.

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace APPCORE {

class ORVANTA_EXPORT ReservedMarks {
public:
    static constexpr std::size_t kSlotSize = 1024, kSlots = 64;
    static constexpr char kFileName[] = "marks.reserved";

    // The data folder's marks.
    static ReservedMarks& instance();

    // Opens the file and sets its room aside: at the program's start, before anything may need it.
    // True when marks can be written.
    bool prepare();
    // Keeps the mark of that kind and key with the value, in place of one kept before; false when
    // it could not be written (no room set aside, the file cannot be written).
    bool set(std::string_view kind, const std::wstring& key, const std::wstring& value);
    // Removes the mark; false when it is still there (the file cannot be written).
    bool clear(std::string_view kind, const std::wstring& key);
    // The value of the mark; none when there is none (or no file can be read).
    std::optional<std::wstring> find(std::string_view kind, const std::wstring& key);

    ReservedMarks() = default;
    ReservedMarks(const ReservedMarks&) = delete;
    ReservedMarks& operator=(const ReservedMarks&) = delete;
    ~ReservedMarks();

private:
    struct Slot {
        std::string kind;
        std::wstring key, value;
    };
    // The file of the current data folder, opened (and its room set aside) when it is not yet; made
    // (with the folder) only to create. Lock held. False when no file can be read.
    bool open(bool create);
    void close();
    // Every slot of the file, empty ones (and ones failing their check) without a kind; lock held.
    std::vector<Slot> readSlots() const;
    bool write(std::size_t slot, const std::string& bytes);

    std::mutex m_lock;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_writable = false;
    // The slots as last read, and the file's change time then.
    bool m_cached = false;
    std::pair<std::int64_t, std::int64_t> m_cachedChange;
    std::vector<Slot> m_slots;
};

} // namespace APPCORE
