#pragma once

// The solvent blanks of the analysis archive: list, read, create, replace and delete. Every
// archive failure throws HVXCMN::HVXArchiveException (IStateStorage); a missing blank is not a
// failure, and a failure is never taken for a missing blank, so a blank that could not be read is
// never overwritten. Any thread; each call blocks until the database thread has done it.

#include "minilx/actions/SolventBlank.h"
#include "platform/system/Export.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace APPCORE {
class IStateStorage;
}

namespace MINI_LX {

class ORVANTA_EXPORT SolventBlankStore {
public:
    enum KindFlag : unsigned { kUserDefined = 1, kMeasured = 2, kBothKinds = kUserDefined | kMeasured };

    struct RemoveAllResult {
        int removed = 0;
        // Blanks of the chosen kinds that are still there: a failed read or deletion, or a value too
        // short to tell its kind.
        int failed = 0;
    };

    // The application's analysis archive, or another storage (tests).
    explicit SolventBlankStore(std::shared_ptr<APPCORE::IStateStorage> storage = nullptr);

    // The blank names in the archive's order.
    std::vector<std::wstring> names() const;
    // The stored value text; none when there is no such blank.
    std::optional<std::wstring> readValue(const std::wstring& name) const;
    std::optional<SolventBlank::Parsed> read(const std::wstring& name) const;
    // Stores a new blank; false, and nothing written, when one of that name exists.
    bool create(const std::wstring& name, const SolventBlank& blank);
    // Stores the blank, replacing one of the same name (a blank run). When the storage does not
    // take it, the one kept before under that name no longer stands for it: it is removed where the
    // storage allows, and the name is lost (below) until a blank of it is stored or removed.
    void store(const std::wstring& name, const SolventBlank& blank);
    void remove(const std::wstring& name);
    // Whether the last blank stored under the name, by any store, on any instrument and in any earlier
    // run of the program on this data folder, could not be kept: what the archive still holds under it
    // is older than the solvent last measured. The mark outlives the program (APPCORE::ReservedMarks:
    // a full disk, a kill) until a blank of the name is stored or removed. Names differing in the case
    // of ASCII letters are one blank, as in the archive.
    bool lost(const std::wstring& name) const;
    // Removes the named blanks of the kinds (KindFlag bits); a failure on one blank is counted and
    // the others are still removed.
    RemoveAllResult removeAll(const std::vector<std::wstring>& names, unsigned kinds);

private:
    std::shared_ptr<APPCORE::IStateStorage> m_storage;
};

} // namespace MINI_LX
