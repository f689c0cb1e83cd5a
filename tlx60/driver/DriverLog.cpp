/*
 * Helpers that log a driver failure at a fixed level and turn exceptions and instrument text into
 * plain strings for such entries.
 */
#include "tlx60/driver/DriverLog.h"

#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace TLX60 {

void LogDriverFailure(const std::string& text) {
    HVXCMN::HVXConversionException error(text);
    error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel0);
    HVXCMN::GetExceptionLogger().logException(error);
}

std::string DescribeException(std::exception_ptr error) {
    try {
        // Rethrowing is how the type is recovered; the pointer must hold an exception, as a null
        // one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an unknown exception";
    }
}

std::string PrintableText(const std::wstring& text, std::size_t limit) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i)
        shown.push_back(text[i] >= 0x20 && text[i] < 0x7F ? char(text[i]) : '?');
    // With limit 3, a five-character "ab\rcd" becomes "ab?... (5 characters)".
    if (text.size() > limit)
        shown += "... (" + std::to_string(text.size()) + " characters)";
    return shown;
}

} // namespace TLX60
