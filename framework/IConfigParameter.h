#pragma once

#include "framework/ConfigParameterUIType.h"
#include "framework/ItemDescription.h"
#include "framework/UserAccessLevel.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// One typed configuration parameter as the editors see it: every value crosses as text. Callers hold
// parameters by shared pointer; friend links are weak, so a friend never keeps a parameter alive.
// No internal locking: a parameter belongs to the thread that owns its map.
class ORVANTA_EXPORT IConfigParameter {
public:
    virtual ~IConfigParameter() = default;

    // Meaning set by the UI type (see ConfigParameterUIType).
    virtual const std::vector<std::wstring>& acceptableValues() const = 0;
    // Appends a link to a parameter whose presentation depends on this one; duplicates and empty
    // links are kept as given.
    virtual void addFriend(std::weak_ptr<IConfigParameter> parameter) = 0;
    virtual const ItemDescription& itemDescription() const = 0;
    // printf-style format of numeric items ("%.3f", "%d"); empty for the others.
    virtual const std::wstring& format() const = 0;
    // Replaces the content of the caller's vector by the friend links; expired links are included.
    virtual void friends(std::vector<std::weak_ptr<IConfigParameter>>& links) const = 0;
    virtual UserAccessLevel userAccessLevel() const = 0;
    virtual ConfigParameterUIType uiType() const = 0;
    // Sort key of the listings; not necessarily unique.
    virtual std::uint32_t id() const = 0;
    virtual void clearFriends() = 0;
    virtual void setFormat(const std::wstring& format) = 0;
    virtual void setUserAccessLevel(UserAccessLevel level) = 0;
    // Sets the value from its text; hex tells integer items that the text is hexadecimal. A text that
    // names no value leaves the value as it was; nothing is checked against the acceptable values.
    virtual void setValue(const std::wstring& text, bool hex) = 0;
    // The value as text; a non-empty format overrides the item's own. Name-showing items take a
    // format starting with "L" or "U" as a request for lower or upper case.
    virtual std::wstring toString(const std::wstring& format) const = 0;
};

} // namespace ORVANTA_CMN
