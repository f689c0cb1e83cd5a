/*
 * Stamps a new record with the current local time; copies keep that stamp.
 */
#include "viscocommon/ExceptionInfo.h"

ExceptionInfo::ExceptionInfo() : timestamp(OleDateTime::now()) {}

ExceptionInfo::ExceptionInfo(const ExceptionInfo&) = default;
ExceptionInfo& ExceptionInfo::operator=(const ExceptionInfo&) = default;
ExceptionInfo::~ExceptionInfo() = default;
