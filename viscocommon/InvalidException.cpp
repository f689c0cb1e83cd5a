/*
 * Defines a CViscoException subclass without data of its own: the base keeps the record, copying
 * and destruction are defaulted.
 */
#include "viscocommon/InvalidException.h"

InvalidException::InvalidException() = default;
InvalidException::InvalidException(const ExceptionInfo& info) : CViscoException(info) {}
InvalidException::InvalidException(const InvalidException&) = default;
InvalidException& InvalidException::operator=(const InvalidException&) = default;
InvalidException::~InvalidException() = default;
