#pragma once

// Named state records (the State table) for the newer libraries. A record of type T and name N has
// the ID "N.T". Failures throw HVXCMN::HVXArchiveException of level 1 whose user message is the
// archive's text. An object has no state of its own; any number may be used from any thread, and
// every operation blocks until the database thread has done it.

#include "platform/system/Export.h"

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>

#include <memory>
#include <string>
#include <vector>

namespace APPCORE {

class ORVANTA_EXPORT IStateStorage {
public:
    virtual ~IStateStorage() = default;
    virtual void deleteState(const std::wstring& id) = 0;
    // Appends the names of the records of the type; the output is not emptied first.
    virtual void retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const = 0;
    // The record's text; a missing record throws, tagged with tagStateNotFound.
    virtual void retrieveState(const std::wstring& id, const std::wstring& type, std::wstring& output) const = 0;
    // An empty state deletes the record.
    virtual void storeState(const std::wstring& id, const std::wstring& type, const std::wstring& state) = 0;
};

// Attached, true, to the failure of retrieveState when there is no such record or its text is
// empty, so that callers to whom a missing record is normal can tell it from a database failure.
typedef boost::error_info<struct tagStateNotFoundTag, bool> tagStateNotFound;

inline bool isStateNotFound(const boost::exception& failure) {
    const bool* notFound = boost::get_error_info<tagStateNotFound>(failure);
    return notFound && *notFound;
}

// A new storage object on every call, owned by the returned pointer; all of them act on one table.
ORVANTA_EXPORT std::shared_ptr<IStateStorage> GetStateStorage();

} // namespace APPCORE
