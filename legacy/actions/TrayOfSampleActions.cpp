/*
 * Swaps single actions in a tray or empties it, handing ownership of what was removed to the
 * caller.
 */
#include "legacy/actions/TrayOfSampleActions.h"
#include <utility>

namespace LX_41 {

std::unique_ptr<Action> TrayOfSampleActions::Replace(int position, std::unique_ptr<Action> action) {
    std::swap(m_actions.at(std::size_t(position)), action);
    return action;
}

std::vector<std::unique_ptr<Action>> TrayOfSampleActions::TakeAll() { return std::exchange(m_actions, {}); }

} // namespace LX_41
