#pragma once

#include "platform/system/Export.h"
#include "viscocommon/CViscoException.h"

// A failure of the sample database; the record's reason is the text shown to the user.
class ORVANTA_EXPORT ArchiveException : public CViscoException {
public:
    // The record's auxiliary number when a read found no such record: a new one to its caller, unlike
    // a read that failed, over whose record nothing may be saved.
    static constexpr std::int32_t kRecordNotFound = 0x4e4f5246;

    ArchiveException();
    explicit ArchiveException(const ExceptionInfo& info);
    ArchiveException(const ArchiveException&);
    ArchiveException& operator=(const ArchiveException&);
    ~ArchiveException() override;

    bool recordNotFound() const { return getInfo().auxiliary == kRecordNotFound; }
};
