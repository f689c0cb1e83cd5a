#pragma once

#include "framework/IArchive.h"
#include "kincore/IWaitingRowArchive.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

// The kinematic samples in the Samples table, stored and read through the application core's interim
// sample store (which does the database work on its thread and reports database failures itself).
// Every store adds a row. Of a record survive: the first 20 efflux times, the first 4 matched
// indices, and of the drop criteria the maximum percent and time differences with their "use" flags.
// A row the database refuses for now is kept by the core to be stored later (storeRow tells of
// it). The archive holds no state.
class ORVANTA_EXPORT InterimKVArchive : public ORVANTA_CMN::IArchive, public IWaitingRowArchive {
public:
    static std::wstring getArchiveType();

    InterimKVArchive();
    InterimKVArchive(const InterimKVArchive& other);
    InterimKVArchive& operator=(const InterimKVArchive& other);
    ~InterimKVArchive() override;

    // Samples are never deleted through the archive; does nothing.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Replaces the list's contents by new KVSample records of the selection, oldest first. The filter
    // must be a StdKVSampleArchiveFilter (else std::bad_cast, before anything runs or changes).
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Stores the record (an IKinematicSample, else std::bad_cast) as a new row.
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
    std::optional<Guid> storeRow(const ORVANTA_CMN::ArchiveDataBase& data) override;

private:
    platform::database::BoundQuery BuildSQL(const ORVANTA_CMN::ArchiveFilterBase& filter) const;
};

} // namespace KV_COMMON
