/*
 * Hands the record to CViscoException, where recordNotFound() later reads its auxiliary number;
 * the class stores nothing itself.
 */
#include "viscocommon/ArchiveException.h"

ArchiveException::ArchiveException() = default;
ArchiveException::ArchiveException(const ExceptionInfo& info) : CViscoException(info) {}
ArchiveException::ArchiveException(const ArchiveException&) = default;
ArchiveException& ArchiveException::operator=(const ArchiveException&) = default;
ArchiveException::~ArchiveException() = default;
