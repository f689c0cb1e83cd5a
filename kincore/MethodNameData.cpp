/*
 * Holds three independent texts behind overloaded accessors: without an argument they read, with
 * one they replace. No text is checked, so empty ones are accepted.
 */
#include "kincore/MethodNameData.h"

#include <utility>

namespace KV_COMMON {

MethodNameData::MethodNameData() = default;

// Taken by value and moved, so a caller passing temporaries pays for no extra copy.
MethodNameData::MethodNameData(std::wstring name, std::wstring description, std::wstring internalName)
    : m_name(std::move(name)), m_description(std::move(description)), m_internalName(std::move(internalName)) {}

MethodNameData::MethodNameData(const MethodNameData& other) = default;
MethodNameData& MethodNameData::operator=(const MethodNameData& other) = default;
MethodNameData::~MethodNameData() = default;

// The reference is valid only while this object lives, and shows later changes made through the
// setter.
const std::wstring& MethodNameData::name() const {
    return m_name;
}

void MethodNameData::name(const std::wstring& name) {
    m_name = name;
}

const std::wstring& MethodNameData::description() const {
    return m_description;
}

void MethodNameData::description(const std::wstring& description) {
    m_description = description;
}

const std::wstring& MethodNameData::internalName() const {
    return m_internalName;
}

void MethodNameData::internalName(const std::wstring& internalName) {
    m_internalName = internalName;
}

} // namespace KV_COMMON
