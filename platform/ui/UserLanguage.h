#pragma once

// Dates in the user's language: the language of the resources (resources::currentLanguage), not the
// process's C locale, names the months.

#include "platform/system/Export.h"

#include <QLocale>

#include <string>

namespace platform::ui {

// The locale of the user's language: English (United States), Russian or French.
ORVANTA_EXPORT QLocale userLanguageLocale();

// The month's name (1 to 12) as a list or a label shows it on its own: "December", "Декабрь",
// "Décembre". Empty outside 1 to 12.
ORVANTA_EXPORT std::wstring monthName(int month);

} // namespace platform::ui
