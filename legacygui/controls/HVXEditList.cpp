#include "legacygui/controls/HVXEditList.h"

#include "viscocommon/InvalidException.h"

#include <cwchar>
#include <functional>
#include <map>
#include <memory>

namespace LX_41 {

using namespace HVXCMN;

namespace {

// One cell: a drop-down's choices with the current one, or an edit box's text.
class EditListItem : public IGridItem {
public:
    EditListItem(int type, GridItemData value, std::function<bool(const std::wstring&)> accept)
        : m_type(type), m_data(std::move(value)), m_previous(m_data), m_accept(std::move(accept)) {}
    void reserved(std::shared_ptr<void>, std::shared_ptr<void>) override {}
    void setDataTest(std::shared_ptr<IDataTest>) override {}
    std::wstring commitData() override {
        m_previous = m_data;
        return m_data.text();
    }
    const GridItemData& data() const override { return m_data; }
    const std::wstring& name() const override { return m_none; }
    const std::wstring& description() const override { return m_none; }
    GridItemEditType editType() const override {
        switch (m_type) {
        case HVXEL_COMBO:
            return DropDownList;
        case HVXEL_STRING:
        case HVXEL_INT:
        case HVXEL_DOUBLE:
            return EditBox;
        default:
            return NotEditable;
        }
    }
    const GridItemData& previousData() const override { return m_previous; }
    bool isModified() const override { return m_data.text() != m_previous.text(); }
    void setData(const GridItemData& value, bool) override { m_data = value; }
    void setRangeText(const std::wstring&) override {}
    const std::wstring& rangeText() const override { return m_none; }
    bool validate(const GridItemData& value, bool) override { return !m_accept || m_accept(value.text()); }
    void undo() override { m_data = m_previous; }
    void cellUpdated(bool) override {}

private:
    int m_type;
    GridItemData m_data;
    GridItemData m_previous;
    std::function<bool(const std::wstring&)> m_accept;
    const std::wstring m_none;
};

// The owner's fixed rows as the grid list's host; choices, editability and ranges come from the
// owner's data source, its InvalidException meaning "none".
class EditListHost : public IGridDataHost {
public:
    explicit EditListHost(HVXAvailableData& data) : m_data(data) {}

    void addColumn(int column, int type, const std::wstring& heading) {
        m_types[column] = type;
        if (std::size_t(column) >= m_headers.size())
            m_headers.resize(std::size_t(column) + 1);
        m_headers[std::size_t(column)] = heading;
    }
    void appendRow(const std::vector<std::wstring>& texts) {
        const int row = int(m_rows.size());
        auto packet = std::make_shared<GridPacket>();
        for (std::size_t c = 0; c < m_headers.size(); ++c)
            packet->items.push_back(makeItem(row, int(c), c < texts.size() ? texts[c] : std::wstring()));
        m_rows.push_back(std::move(packet));
    }

    std::shared_ptr<GridPacket> addPacket() override { return nullptr; }
    bool allowCopyPaste() const override { return false; }
    bool allowDefaults() const override { return false; }
    bool allowUndo() const override { return false; }
    const std::vector<std::wstring>& columnHeaders() const override { return m_headers; }
    bool createDataSet(const std::wstring&) override { return false; }
    bool defaultsEnabled() const override { return false; }
    bool deletePacket(unsigned) override { return false; }
    bool displayPasteDialog() const override { return false; }
    bool drawItemDisabled(unsigned, unsigned) const override { return false; }
    std::shared_ptr<GridPacket> getGridPacket(unsigned row) override {
        return row < m_rows.size() ? m_rows[row] : nullptr;
    }
    unsigned getNumPackets() const override { return unsigned(m_rows.size()); }
    std::wstring gridItemHelpTitle(unsigned, unsigned) override { return {}; }
    bool immutableNumPackets() const override { return true; }
    std::shared_ptr<GridPacket> insertPacket(unsigned) override { return nullptr; }
    bool isDirty() const override { return false; }
    unsigned maxPackets() const override { return unsigned(m_rows.size()); }
    // A cell beyond the first column may be edited only when its row has a dependent text there.
    bool preEditData(unsigned row, unsigned column) override {
        if (column == 0)
            return true;
        try {
            m_data.GetDependentText(int(row), int(column));
            return true;
        } catch (const InvalidException&) {
            return false;
        }
    }
    void postEditData(unsigned, unsigned, std::wstring) override {}
    void restoreDefaultData() override {}
    void saveData(const std::wstring&) override {}

private:
    std::shared_ptr<IGridItem> makeItem(int row, int column, const std::wstring& text) {
        const auto found = m_types.find(column);
        const int type = found == m_types.end() ? 0 : found->second;
        GridItemData value{{text}, 0};
        std::function<bool(const std::wstring&)> accept;
        if (type == HVXEL_COMBO) {
            value.values.clear();
            try {
                for (int i = 0;; ++i)
                    value.values.push_back(m_data.GetChoice(row, column, i));
            } catch (const InvalidException&) {
            }
            // A text that is no choice still shows until one is chosen.
            std::size_t index = 0;
            while (index < value.values.size() && value.values[index] != text)
                ++index;
            if (index == value.values.size())
                value.values.push_back(text);
            value.index = std::uint32_t(index);
        } else if (type == HVXEL_INT) {
            HVXDataPoint<int> range;
            try {
                m_data.GetIntRange(row, column, range);
            } catch (const InvalidException&) {
            }
            accept = [range](const std::wstring& typed) {
                wchar_t* end = nullptr;
                const long number = std::wcstol(typed.c_str(), &end, 10);
                if (typed.empty() || *end != 0)
                    return false;
                return range.low == range.high || (number >= range.low && number <= range.high);
            };
        } else if (type == HVXEL_DOUBLE) {
            HVXDataPoint<double> range;
            int precision = 0;
            try {
                m_data.GetDoubleRange(row, column, range, precision);
            } catch (const InvalidException&) {
            }
            accept = [range](const std::wstring& typed) {
                wchar_t* end = nullptr;
                const double number = std::wcstod(typed.c_str(), &end);
                if (typed.empty() || *end != 0)
                    return false;
                return range.low == range.high || (number >= range.low && number <= range.high);
            };
        }
        return std::make_shared<EditListItem>(type, std::move(value), std::move(accept));
    }

    HVXAvailableData& m_data;
    std::map<int, int> m_types;
    std::vector<std::wstring> m_headers;
    std::vector<std::shared_ptr<GridPacket>> m_rows;
};

} // namespace

HVXEditList::HVXEditList(HVXAvailableData& data) : GridCtrlList(std::make_shared<EditListHost>(data)) {}

int HVXEditList::InsertColumn(int column, int type, const std::wstring& heading, int width) {
    const int index = CListCtrl::InsertColumn(column, heading, platform::ui::LVCFMT_CENTER, width);
    if (index >= 0)
        static_cast<EditListHost&>(*host()).addColumn(column, type, heading);
    return index;
}

int HVXEditList::AppendRow(const std::vector<std::wstring>& texts) {
    auto& grid = static_cast<EditListHost&>(*host());
    grid.appendRow(texts);
    const int row = int(grid.getNumPackets()) - 1;
    const int line = InsertItem(row, texts.empty() ? std::wstring() : texts.front());
    for (std::size_t c = 1; c < texts.size(); ++c)
        SetItemText(line, int(c), CellText(row, int(c)));
    return line;
}

std::wstring HVXEditList::CellText(int row, int column) const {
    const std::shared_ptr<IGridItem> item = gridItem(*host(), unsigned(row), unsigned(column));
    return item ? item->data().text() : std::wstring();
}

} // namespace LX_41
