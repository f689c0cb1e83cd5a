#pragma once

#include "platform/system/Export.h"

#include "framework/ArchiveDataBase.h"
#include "framework/ArchiveFilterBase.h"

#include <list>
#include <memory>
#include <string>

namespace ORVANTA_CMN {

using ArchiveDataList = std::list<std::shared_ptr<ArchiveDataBase>>;

// An archive of records of one type, kept by the application core's state storage or sample table.
class ORVANTA_EXPORT IArchive {
public:
    virtual ~IArchive() = default;
    virtual void deleteData(const std::wstring& key) = 0;
    virtual std::wstring getType() const = 0;
    virtual void retrieveData(ArchiveDataList& data, const ArchiveFilterBase& filter) const = 0;
    virtual void storeData(const ArchiveDataBase& data) = 0;
};

// Second interface of archives that list the names of their records.
class ORVANTA_EXPORT IArchiveStringListProvider {
public:
    virtual ~IArchiveStringListProvider() = default;
    virtual void retrieveList(std::list<std::wstring>& names, const ArchiveFilterBase& filter) const = 0;
};

} // namespace ORVANTA_CMN
