#pragma once

#include "framework/IConfigParameter.h"

namespace ORVANTA_CMN {

// Everything of a parameter except its value: texts, format, acceptable values, access level, UI
// type, id and friend links. Every item class has exactly one DataParameter as an ordinary base;
// IConfigParameter is a virtual base, initialised by the most-derived item.
class ORVANTA_EXPORT DataParameter : public virtual IConfigParameter {
public:
    DataParameter(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                  const std::wstring& classification, const std::wstring& classificationLabel,
                  const std::wstring& format, std::uint32_t id, UserAccessLevel level,
                  const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType);
    DataParameter(const ItemDescription& description, const std::wstring& format, std::uint32_t id,
                  UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                  ConfigParameterUIType uiType);
    DataParameter();
    // Copies share the source's friends.
    DataParameter(const DataParameter& other);
    DataParameter& operator=(const DataParameter& other);
    ~DataParameter() override;

    const std::vector<std::wstring>& acceptableValues() const override;
    void addFriend(std::weak_ptr<IConfigParameter> parameter) override;
    const ItemDescription& itemDescription() const override;
    const std::wstring& format() const override;
    void friends(std::vector<std::weak_ptr<IConfigParameter>>& links) const override;
    UserAccessLevel userAccessLevel() const override;
    ConfigParameterUIType uiType() const override;
    std::uint32_t id() const override;
    void clearFriends() override;
    void setFormat(const std::wstring& format) override;
    void setUserAccessLevel(UserAccessLevel level) override;

    // For owners whose range depends on the instrument (a firmware that narrows a temperature range).
    void setAcceptableValues(const std::vector<std::wstring>& values);

protected:
    // For derived items that present their value differently from their base (a text shown as a choice).
    void setUIType(ConfigParameterUIType uiType);

private:
    ItemDescription m_description;
    std::wstring m_format;
    std::vector<std::wstring> m_acceptableValues;
    UserAccessLevel m_userAccessLevel = UserAccessLevel0;
    ConfigParameterUIType m_uiType = UITypeText;
    std::uint32_t m_id = 0;
    std::vector<std::weak_ptr<IConfigParameter>> m_friends;
};

} // namespace ORVANTA_CMN
