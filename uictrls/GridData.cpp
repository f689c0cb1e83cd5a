/*
 * Looks up a cell's current text, a host's item by row and column, and the module's strings; a bad
 * position yields null or empty text.
 */
#include "uictrls/GridData.h"

#include "platform/system/Resources.h"

namespace HVXCMN {

namespace {
// text() returns a reference, so its fallback must outlive the call.
const std::wstring kNoText;
}

const std::wstring& GridItemData::text() const {
    return index < values.size() ? values[index] : kNoText;
}

GridPacket::~GridPacket() = default;

std::shared_ptr<IGridItem> gridItem(IGridDataHost& host, unsigned row, unsigned column) {
    if (row >= host.getNumPackets())
        return nullptr;
    const std::shared_ptr<GridPacket> packet = host.getGridPacket(row);
    if (!packet || column >= packet->items.size())
        return nullptr;
    return packet->items[column];
}

std::wstring uictrlsString(unsigned id) {
    return platform::resources::loadString("hvxuictrls", id);
}

} // namespace HVXCMN
