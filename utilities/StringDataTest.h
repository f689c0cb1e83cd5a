#pragma once

#include "utilities/IDataTest.h"

#include <cstdint>

namespace HVXCMN {

// Accepts texts of at most maxLength characters made only of the allowed characters.
class ORVANTA_EXPORT StringDataTest : public IDataTest {
public:
    static constexpr std::uint32_t kUnlimited = 0xFFFFFFFF;

    // An empty allowed text allows every character.
    explicit StringDataTest(
        std::uint32_t maxLength = kUnlimited,
        const std::wstring& allowed = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

    bool test(const std::wstring& text, bool final) override;

private:
    std::uint32_t m_maxLength;
    std::wstring m_allowed;
};

} // namespace HVXCMN
