/*
 * Stores the descriptive side of a parameter and hands it out again; no member here sees the
 * value. Getters return references into the object, so a returned list or text changes with the
 * next setter and ends with the parameter. No member takes a lock.
 */
#include "framework/DataParameter.h"

namespace ORVANTA_CMN {

// Packs the five texts into one ItemDescription, whose constructor takes them in another order
// than this one: classification, description, classification label, key, label.
DataParameter::DataParameter(const std::wstring& label, const std::wstring& key,
                             const std::wstring& description, const std::wstring& classification,
                             const std::wstring& classificationLabel, const std::wstring& format,
                             std::uint32_t id, UserAccessLevel level,
                             const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType)
    : DataParameter(ItemDescription(classification, description, classificationLabel, key, label), format, id,
                    level, acceptableValues, uiType) {}

DataParameter::DataParameter(const ItemDescription& description, const std::wstring& format, std::uint32_t id,
                             UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                             ConfigParameterUIType uiType)
    : m_description(description), m_format(format), m_acceptableValues(acceptableValues),
      m_userAccessLevel(level), m_uiType(uiType), m_id(id) {}

DataParameter::DataParameter() = default;
// The friend list is copied as weak pointers, so a copy links to the same parameters without
// keeping them alive.
DataParameter::DataParameter(const DataParameter& other) = default;
DataParameter& DataParameter::operator=(const DataParameter& other) = default;
DataParameter::~DataParameter() = default;

const std::vector<std::wstring>& DataParameter::acceptableValues() const {
    return m_acceptableValues;
}

// Appends without looking for duplicates: a parameter added twice is listed twice.
void DataParameter::addFriend(std::weak_ptr<IConfigParameter> parameter) {
    m_friends.push_back(std::move(parameter));
}

const ItemDescription& DataParameter::itemDescription() const {
    return m_description;
}

const std::wstring& DataParameter::format() const {
    return m_format;
}

// Replaces whatever the caller's vector held; links may have expired, so each must be locked
// before use.
void DataParameter::friends(std::vector<std::weak_ptr<IConfigParameter>>& links) const {
    links = m_friends;
}

UserAccessLevel DataParameter::userAccessLevel() const {
    return m_userAccessLevel;
}

ConfigParameterUIType DataParameter::uiType() const {
    return m_uiType;
}

std::uint32_t DataParameter::id() const {
    return m_id;
}

void DataParameter::clearFriends() {
    m_friends.clear();
}

void DataParameter::setFormat(const std::wstring& format) {
    m_format = format;
}

void DataParameter::setUserAccessLevel(UserAccessLevel level) {
    m_userAccessLevel = level;
}

// The current value is not checked against the new list.
void DataParameter::setAcceptableValues(const std::vector<std::wstring>& values) {
    m_acceptableValues = values;
}

void DataParameter::setUIType(ConfigParameterUIType uiType) {
    m_uiType = uiType;
}

} // namespace ORVANTA_CMN
