#pragma once

// How a configuration parameter becomes grid cells: the value text and choices (in display units
// for convertible parameters), the editor, the value test and the range text. Shared by the
// parameter hosts.

#include "framework/IConfigParameter.h"
#include "kincoregui/config/ParameterConfigGridItem.h"
#include "platform/system/Export.h"
#include "uictrls/GridData.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMONGUI::cells {

// The value as shown (display units when the parameter is convertible).
ORVANTA_EXPORT std::wstring valueText(const ORVANTA_CMN::IConfigParameter& parameter);
// The acceptable values as shown.
ORVANTA_EXPORT std::vector<std::wstring> shownAcceptableValues(const ORVANTA_CMN::IConfigParameter& parameter);
// Writes a shown text into the parameter (display units when convertible).
ORVANTA_EXPORT void writeValue(ORVANTA_CMN::IConfigParameter& parameter, const std::wstring& text);
ORVANTA_EXPORT bool isChoice(const ORVANTA_CMN::IConfigParameter& parameter);

// "Acceptable Values : [first ... last]".
ORVANTA_EXPORT std::wstring rangeText(const std::wstring& first, const std::wstring& last);

// A read-only cell showing the text, named by the parameter's key.
ORVANTA_EXPORT std::shared_ptr<ParameterConfigGridItem> AddNoEditColumnItem(const std::wstring& text,
                                                                            const ORVANTA_CMN::IConfigParameter& parameter,
                                                                            HVXCMN::GridPacket& row,
                                                                            IGridItemClient* client);
// The value cell of the parameter; blank shows an empty text instead of the value.
ORVANTA_EXPORT std::shared_ptr<ParameterConfigGridItem>
AddEditableColumnItem(const ORVANTA_CMN::ItemDescription& description, const ORVANTA_CMN::IConfigParameter& parameter,
                      unsigned selectedIndex, HVXCMN::GridPacket& row, IGridItemClient* client, bool blank = false);

// Only the first and the last value count; the decimals are those of the first.
ORVANTA_EXPORT std::shared_ptr<HVXCMN::IDataTest> CreateNumericDataTest(const std::vector<std::wstring>& values);
// [maximum length (empty: none), allowed characters (empty: any)].
ORVANTA_EXPORT std::shared_ptr<HVXCMN::IDataTest> CreateStringDataTest(const std::vector<std::wstring>& values);
ORVANTA_EXPORT unsigned DetermineDecimalPlaces(const std::wstring& text);
// The position of the current value among the choices; the number of choices when it is none.
ORVANTA_EXPORT unsigned GetSelectedIndex(const ORVANTA_CMN::IConfigParameter& parameter);

// Choices and selection of a list cell. A value that is none of the choices is shown as an extra
// choice, so the cell never names a position past its choices nor shows another value than the
// parameter holds.
ORVANTA_EXPORT HVXCMN::GridItemData choiceData(std::vector<std::wstring> choices, unsigned selectedIndex,
                                               const std::wstring& value);

} // namespace KV_COMMONGUI::cells
