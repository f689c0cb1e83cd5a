#pragma once

// The actions of one tray, one per position, owned by the tray. Hold Lock() while reading or
// replacing positions; the actions' own operations take their locks inside it.

#include "appcore/instruments/Action.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>
#include <vector>

namespace LX_41 {

class ORVANTA_EXPORT TrayOfSampleActions {
public:
    std::recursive_mutex& Lock() { return m_lock; }
    int GetSize() const { return int(m_actions.size()); }
    Action* GetAt(int position) const { return m_actions.at(std::size_t(position)).get(); }
    // Puts the action in the position; answers the action it replaced.
    std::unique_ptr<Action> Replace(int position, std::unique_ptr<Action> action);
    // Empties the tray; answers the actions it held, to be deleted with no tray lock held (deleting
    // a running action joins its worker).
    std::vector<std::unique_ptr<Action>> TakeAll();
    void Add(std::unique_ptr<Action> action) { m_actions.push_back(std::move(action)); }

private:
    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<Action>> m_actions;
};

} // namespace LX_41
