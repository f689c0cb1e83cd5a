#pragma once

// Numbers shown to and typed by the user follow the user's regional settings: the locale that
// LC_ALL, else LC_NUMERIC, else LANG names, looked up at each call (the classic locale when none is
// named or it is not installed). Only the decimal separator is taken from it; digits are never
// grouped. Texts that are stored (records, registry values, database columns) or sent to an
// instrument stay in the classic form, whatever the user's settings: code that makes such texts
// through user-text conversions (a parameter's text, say) does so inside a StoredTextScope. There,
// parameters that show names (truth values, modes) write them in English too, so a stored text reads
// back under any user interface language.

#include "platform/system/Export.h"
#include "platform/system/Format.h"

#include <cstddef>
#include <locale>
#include <string>
#include <string_view>

namespace platform::numbers {

// The user's locale for numbers; classic inside a StoredTextScope. Any thread.
ORVANTA_EXPORT std::locale userLocale();
ORVANTA_EXPORT wchar_t userDecimalPoint();

// Number to user text: a printf-style format (platform::format) with the user's decimal separator.
template <class... Args>
std::wstring toUserText(std::wstring_view format, const Args&... args) {
    return format::formatW(userLocale(), format, args...);
}

// User text to number: the number at the start of the text, after leading white space and an
// optional sign; reading stops at the first character that cannot continue it. The user's decimal
// separator and a full stop both count as the decimal point, so texts stored in the classic form
// read back under any settings. False, and value unchanged, when the text starts with no number.
// used, when given, receives the count of characters read.
ORVANTA_EXPORT bool fromUserText(std::wstring_view text, double& value, std::size_t* used = nullptr);

// While one lives, texts this thread makes through the user-text conversions are in the classic
// form, as stored texts must be. Scopes nest.
class ORVANTA_EXPORT StoredTextScope {
public:
    StoredTextScope();
    StoredTextScope(const StoredTextScope&) = delete;
    StoredTextScope& operator=(const StoredTextScope&) = delete;
    ~StoredTextScope();
};

// True while a StoredTextScope lives on this thread.
ORVANTA_EXPORT bool inStoredTextScope();

} // namespace platform::numbers
