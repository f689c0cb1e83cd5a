/*
 * Turns a configuration parameter into the cells of a grid row and writes a cell's text back into
 * the parameter. Reading and writing both ask first whether the parameter is convertible, so a
 * text goes out and comes back in the same units. AddEditableColumnItem picks the editor and the
 * value test from the parameter's UI type; for a list it takes the position found by
 * GetSelectedIndex, which choiceData then makes valid. The functions keep no state between calls.
 */
#include "kincoregui/config/ParameterCells.h"

#include "framework/IConvertibleParameter.h"
#include "kincoregui/GuiResources.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "utilities/NumRangeDataTest.h"
#include "utilities/StringDataTest.h"

#include <cwchar>

namespace KV_COMMONGUI::cells {

using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::IConvertibleParameter;

namespace {
// Null when the parameter does not implement IConvertibleParameter; the callers then use the plain
// IConfigParameter calls.
const IConvertibleParameter* convertible(const IConfigParameter& parameter) {
    return dynamic_cast<const IConvertibleParameter*>(&parameter);
}
} // namespace

std::wstring valueText(const IConfigParameter& parameter) {
    if (const auto* c = convertible(parameter))
        return c->toString(true, L"");
    return parameter.toString(L"");
}

std::vector<std::wstring> shownAcceptableValues(const IConfigParameter& parameter) {
    if (const auto* c = convertible(parameter))
        return c->acceptableValues(true);
    return parameter.acceptableValues();
}

void writeValue(IConfigParameter& parameter, const std::wstring& text) {
    // Has to take the same branch as valueText, or a text shown in display units would be stored
    // without being converted back.
    if (auto* c = dynamic_cast<IConvertibleParameter*>(&parameter))
        c->setValue(true, text, false);
    else
        parameter.setValue(text, false);
}

bool isChoice(const IConfigParameter& parameter) { return parameter.uiType() >= ORVANTA_CMN::UITypeList; }

std::wstring rangeText(const std::wstring& first, const std::wstring& last) {
    return platform::format::formatW(platform::numbers::userLocale(), guiString(100), first, last);
}

std::shared_ptr<ParameterConfigGridItem> AddNoEditColumnItem(const std::wstring& text, const IConfigParameter& parameter,
                                                             HVXCMN::GridPacket& row, IGridItemClient* client) {
    HVXCMN::GridItemData data;
    data.values = {text};
    auto cell = std::make_shared<ParameterConfigGridItem>(data, HVXCMN::NotEditable, client,
                                                          parameter.itemDescription().key,
                                                          std::make_shared<HVXCMN::DummyDataTest>(),
                                                          parameter.itemDescription().description, L"");
    row.items.push_back(cell);
    return cell;
}

HVXCMN::GridItemData choiceData(std::vector<std::wstring> choices, unsigned selectedIndex, const std::wstring& value) {
    HVXCMN::GridItemData data;
    data.values = std::move(choices);
    // With choices A and B, index 2 and value C, the list becomes A, B, C with index 2. An index
    // of 7 also ends as 2, and an empty list becomes just the value with index 0.
    if (selectedIndex >= data.values.size()) {
        data.values.push_back(value);
        selectedIndex = unsigned(data.values.size() - 1);
    }
    data.index = selectedIndex;
    return data;
}

std::shared_ptr<ParameterConfigGridItem> AddEditableColumnItem(const ORVANTA_CMN::ItemDescription& description,
                                                               const IConfigParameter& parameter,
                                                               unsigned selectedIndex, HVXCMN::GridPacket& row,
                                                               IGridItemClient* client, bool blank) {
    const std::wstring value = blank ? std::wstring() : valueText(parameter);
    HVXCMN::GridItemData data;
    data.values = {value};
    data.index = 0;
    std::wstring range;
    std::shared_ptr<HVXCMN::IDataTest> test = std::make_shared<HVXCMN::DummyDataTest>();
    const std::vector<std::wstring> acceptable = shownAcceptableValues(parameter);
    HVXCMN::GridItemEditType editType = HVXCMN::EditBox;
    switch (parameter.uiType()) {
    case ORVANTA_CMN::UITypeText:
        if (!acceptable.empty())
            test = CreateStringDataTest(acceptable);
        break;
    case ORVANTA_CMN::UITypeRange:
        // Without acceptable values the cell keeps the test that accepts everything;
        // CreateNumericDataTest would make a range of 0 to 0 from an empty list.
        if (!acceptable.empty()) {
            range = rangeText(acceptable.front(), acceptable.back());
            test = CreateNumericDataTest(acceptable);
        }
        break;
    default:
        editType = HVXCMN::DropDownList;
        data = choiceData(acceptable, selectedIndex, value);
        break;
    }
    auto cell = std::make_shared<ParameterConfigGridItem>(data, editType, client, description.key, test,
                                                          description.description, range);
    row.items.push_back(cell);
    return cell;
}

std::shared_ptr<HVXCMN::IDataTest> CreateNumericDataTest(const std::vector<std::wstring>& values) {
    double minimum = 0, maximum = 0;
    // Where the full stop is the decimal point, the values 0.50, 1 and 9.75 give a range of 0.5 to
    // 9.75 with two decimals.
    if (!values.empty()) {
        platform::numbers::fromUserText(values.front(), minimum);
        platform::numbers::fromUserText(values.back(), maximum);
    }
    return std::make_shared<HVXCMN::NumRangeDataTest>(minimum, maximum,
                                                      values.empty() ? 0 : DetermineDecimalPlaces(values.front()));
}

std::shared_ptr<HVXCMN::IDataTest> CreateStringDataTest(const std::vector<std::wstring>& values) {
    std::uint32_t maxLength = HVXCMN::StringDataTest::kUnlimited;
    // The list 8, ABC gives a maximum length of 8 and the allowed characters ABC. wcstoul yields 0
    // for a text that does not start with a number.
    if (!values.empty() && !values.front().empty())
        maxLength = std::uint32_t(std::wcstoul(values.front().c_str(), nullptr, 10));
    const std::wstring allowed = values.size() > 1 ? values[1] : std::wstring();
    return std::make_shared<HVXCMN::StringDataTest>(maxLength, allowed);
}

unsigned DetermineDecimalPlaces(const std::wstring& text) {
    // The user's decimal point, or a full stop (stored texts are classic).
    auto point = text.rfind(platform::numbers::userDecimalPoint());
    if (point == std::wstring::npos)
        point = text.rfind(L'.');
    // 12.345 has its point at position 2 of 6 characters, so 6 - 2 - 1 = 3 decimals. A text that
    // ends in its point has 0.
    return point == std::wstring::npos ? 0u : unsigned(text.size() - point - 1);
}

unsigned GetSelectedIndex(const IConfigParameter& parameter) {
    if (!isChoice(parameter))
        return 0;
    const std::vector<std::wstring> choices = shownAcceptableValues(parameter);
    const std::wstring value = valueText(parameter);
    unsigned i = 0;
    // Stops at the first match. Running off the end returns choices.size(), which choiceData takes
    // as no match and answers by appending the value.
    while (i < choices.size() && choices[i] != value)
        ++i;
    return i;
}

} // namespace KV_COMMONGUI::cells
