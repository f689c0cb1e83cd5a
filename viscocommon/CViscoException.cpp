#include "viscocommon/CViscoException.h"

#include <cwchar>

namespace {

constexpr wchar_t kFamilyName[] = L"CViscoException";
// Buffers of this many characters or fewer are refused, although the name and its terminator
// would just fit: callers rely on that rule.
constexpr unsigned kSmallestRefusedBuffer = 16;

} // namespace

CViscoException::CViscoException() = default;
CViscoException::CViscoException(const ExceptionInfo& info) : m_info(info) {}
CViscoException::CViscoException(const CViscoException&) = default;
CViscoException& CViscoException::operator=(const CViscoException&) = default;
CViscoException::~CViscoException() = default;

bool CViscoException::GetErrorMessage(wchar_t* buffer, unsigned maxChars, unsigned* /*helpContext*/) const {
    if (!buffer || maxChars <= kSmallestRefusedBuffer)
        return false;
    std::wcscpy(buffer, kFamilyName);
    return true;
}

ExceptionInfo& CViscoException::getInfo() {
    return m_info;
}

const char* CViscoException::what() const noexcept {
    return "CViscoException";
}
