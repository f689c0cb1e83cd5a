#pragma once

#include "platform/system/Export.h"
#include "viscocommon/CViscoException.h"

// A failure of the sample database; the record's reason is the text shown to the user.
class ORVANTA_EXPORT ArchiveException : public CViscoException {
public:
    ArchiveException();
    explicit ArchiveException(const ExceptionInfo& info);
    ArchiveException(const ArchiveException&);
    ArchiveException& operator=(const ArchiveException&);
    ~ArchiveException() override;
};
