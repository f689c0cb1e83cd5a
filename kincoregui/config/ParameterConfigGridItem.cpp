/*
 * Keeps the value of a grid cell through edits, commits and undo, and reports each setData and
 * undo to the client while there is one. The undo value counts as absent while its list of values
 * is empty; previousData and undo then fall back to the reference. commitData turns the current
 * value into the reference without a report.
 */
#include "kincoregui/config/ParameterConfigGridItem.h"

namespace KV_COMMONGUI {

ParameterConfigGridItem::ParameterConfigGridItem(const HVXCMN::GridItemData& data, HVXCMN::GridItemEditType editType,
                                                 IGridItemClient* client, std::wstring name,
                                                 std::shared_ptr<HVXCMN::IDataTest> test, std::wstring description,
                                                 std::wstring rangeText)
    : m_reference(data), m_current(data), m_client(client), m_name(std::move(name)),
      m_rangeText(std::move(rangeText)), m_description(std::move(description)), m_editType(editType),
      m_test(std::move(test)) {}

ParameterConfigGridItem::~ParameterConfigGridItem() = default;

std::wstring ParameterConfigGridItem::commitData() {
    m_reference = m_current;
    m_undoData = {};
    m_modified = false;
    return m_reference.text();
}

const HVXCMN::GridItemData& ParameterConfigGridItem::previousData() const {
    return m_undoData.values.empty() ? m_reference : m_undoData;
}

void ParameterConfigGridItem::setData(const HVXCMN::GridItemData& data, bool byUser) {
    m_current = data;
    // With reference 10, a host value of 12 and then a typed 15, the first undo gives 12 and the
    // second 10.
    if (!byUser)
        m_undoData = data;
    else if (data.text() == previousData().text())
        m_undoData = {};
    m_modified = byUser;
    if (m_client)
        m_client->onGridItemModified(m_name, true);
}

bool ParameterConfigGridItem::validate(const HVXCMN::GridItemData& data, bool final) {
    return m_test ? m_test->test(data.text(), final) : true;
}

void ParameterConfigGridItem::undo() {
    if (!m_undoData.values.empty()) {
        m_current = m_undoData;
        m_undoData = {};
    } else {
        m_current = m_reference;
    }
    m_modified = false;
    // false tells the host to take the friends back as well.
    if (m_client)
        m_client->onGridItemModified(m_name, false);
}

} // namespace KV_COMMONGUI
