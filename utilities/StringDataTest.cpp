/*
 * Checks the length and then looks for a character outside the allowed set, alike for unfinished
 * and final texts, so an empty text passes.
 */
#include "utilities/StringDataTest.h"

namespace HVXCMN {

StringDataTest::StringDataTest(std::uint32_t maxLength, const std::wstring& allowed)
    : m_maxLength(maxLength), m_allowed(allowed) {}

bool StringDataTest::test(const std::wstring& text, bool /*final*/) {
    if (m_maxLength != kUnlimited && text.size() > m_maxLength)
        return false;
    return m_allowed.empty() || text.find_first_not_of(m_allowed) == std::wstring::npos;
}

} // namespace HVXCMN
