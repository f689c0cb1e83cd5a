#pragma once

// Dates in the user's language: the language of the resources (resources::currentLanguage), not the
// process's C locale, names the months.

#include "platform/system/Export.h"

#include <QLocale>

#include <string>

namespace platform::ui {

// Qt's own dialogs (print, files) speak the user's language: Qt's translations for it are loaded,
// anew when the language changed since the last call (it may be chosen after the start).
ORVANTA_EXPORT void useUserLanguageInQtDialogs();

// The locale of the user's language: English (United States), Russian or French.
ORVANTA_EXPORT QLocale userLanguageLocale();

// The month's name (1 to 12) as a list or a label shows it on its own: "December", "Декабрь",
// "Décembre". Empty outside 1 to 12.
ORVANTA_EXPORT std::wstring monthName(int month);

} // namespace platform::ui
