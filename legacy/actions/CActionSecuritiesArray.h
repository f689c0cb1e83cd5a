#pragma once

// The minimum user levels of the configuration or the service actions, by action name, each entry
// read and written under the table's lock. Levels: 10 technician, 50 manager, 100 service.

#include "platform/system/Export.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace LX_41 {

struct CActionSecurity {
    std::wstring name;
    int level = 10;
    bool adjustable = false; // the security levels view may change it
};

class ORVANTA_EXPORT CActionSecuritiesArray {
public:
    void Assign(std::vector<CActionSecurity> entries);
    std::vector<CActionSecurity> Entries() const;
    std::size_t Size() const;
    // The level of the first entry of that name; none when no entry has it.
    std::optional<int> Level(const std::wstring& name) const;
    // Sets the level of the first entry of that name; false when there is none.
    bool SetLevel(const std::wstring& name, int level);
    // As SetLevel, for the security levels view: false, and nothing set, when the first entry of
    // that name is not adjustable or the level is none of 10, 50 and 100.
    bool SetAdjustableLevel(const std::wstring& name, int level);
    // Sets the levels in table order (the restore of a saved record).
    void SetLevels(const std::vector<int>& levels);
    // The level of the first entry of that name; InvalidException when no entry has it.
    int LevelOf(const std::wstring& name) const;
    // A driver's menus: the Configure table's level of the name, else the Service table's; 0 when
    // neither names it.
    static int RequiredLevel(const CActionSecuritiesArray& config, const CActionSecuritiesArray& service,
                             const std::wstring& name);

    std::mutex& Lock() const { return m_lock; }

private:
    mutable std::mutex m_lock;
    std::vector<CActionSecurity> m_entries;
};

} // namespace LX_41
