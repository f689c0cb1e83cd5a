#pragma once

// The contract between the grid editor and the table it edits. The grid never interprets a value:
// it shows texts, hands the user's texts back to the items and the host, and asks the host before it
// adds, removes or edits rows. Rows and columns are indices from 0; the placeholder row is the extra
// last line shown while rows may still be added.

#include "platform/system/Export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {

class IDataTest;

// One cell value: the choices of a drop-down cell in display order (an edit-box cell: one element,
// the text) and the position of the current one.
struct ORVANTA_EXPORT GridItemData {
    std::vector<std::wstring> values;
    std::uint32_t index = 0;

    // values[index], or an empty text when index names no value.
    const std::wstring& text() const;
    bool empty() const { return text().empty(); }
};

enum GridItemEditType : int { NotEditable = 0, EditBox = 1, DropDownList = 2 };

class IGridItem;

// One row: an item per column, and for a column the other columns whose text may change with it.
class ORVANTA_EXPORT GridPacket {
public:
    virtual ~GridPacket();

    std::vector<std::shared_ptr<IGridItem>> items;
    std::map<unsigned, std::vector<unsigned>> dependents;
};

class IGridItem {
public:
    virtual ~IGridItem() = default;
    virtual void reserved(std::shared_ptr<void> first, std::shared_ptr<void> second) = 0;
    virtual void setDataTest(std::shared_ptr<IDataTest> test) = 0;
    virtual std::wstring commitData() = 0;
    virtual const GridItemData& data() const = 0;
    virtual const std::wstring& name() const = 0;
    virtual const std::wstring& description() const = 0;
    virtual GridItemEditType editType() const = 0;
    virtual const GridItemData& previousData() const = 0;
    virtual bool isModified() const = 0;
    virtual void setData(const GridItemData& data, bool byUser) = 0;
    virtual void setRangeText(const std::wstring& text) = 0;
    virtual const std::wstring& rangeText() const = 0;
    virtual bool validate(const GridItemData& data, bool final) = 0;
    virtual void undo() = 0;
    virtual void cellUpdated(bool undone) = 0;
};

class IGridDataHost {
public:
    virtual ~IGridDataHost() = default;
    virtual std::shared_ptr<GridPacket> addPacket() = 0;
    virtual bool allowCopyPaste() const = 0;
    virtual bool allowDefaults() const = 0;
    virtual bool allowUndo() const = 0;
    virtual const std::vector<std::wstring>& columnHeaders() const = 0;
    virtual bool createDataSet(const std::wstring& name) = 0;
    virtual bool defaultsEnabled() const = 0;
    virtual bool deletePacket(unsigned row) = 0;
    virtual bool displayPasteDialog() const = 0;
    virtual bool drawItemDisabled(unsigned row, unsigned column) const = 0;
    virtual std::shared_ptr<GridPacket> getGridPacket(unsigned row) = 0;
    virtual unsigned getNumPackets() const = 0;
    virtual std::wstring gridItemHelpTitle(unsigned row, unsigned column) = 0;
    virtual bool immutableNumPackets() const = 0;
    virtual std::shared_ptr<GridPacket> insertPacket(unsigned row) = 0;
    virtual bool isDirty() const = 0;
    virtual unsigned maxPackets() const = 0;
    virtual bool preEditData(unsigned row, unsigned column) = 0;
    virtual void postEditData(unsigned row, unsigned column, std::wstring text) = 0;
    virtual void restoreDefaultData() = 0;
    virtual void saveData(const std::wstring& name) = 0;
};

// Picks the name of the data set that is loaded or saved.
class IGridDataDialog {
public:
    virtual ~IGridDataDialog() = default;
    virtual bool show() = 0;
    virtual std::wstring dataSetName() = 0;
};

// Item c of the host's row r, or null when the row or the column does not exist.
ORVANTA_EXPORT std::shared_ptr<IGridItem> gridItem(IGridDataHost& host, unsigned row, unsigned column);

// The module's strings ("hvxuictrls").
ORVANTA_EXPORT std::wstring uictrlsString(unsigned id);

} // namespace HVXCMN
