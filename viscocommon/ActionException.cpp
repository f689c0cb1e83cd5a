/*
 * Adds only a type to CViscoException: the record goes to the base class, the rest is defaulted.
 */
#include "viscocommon/ActionException.h"

ActionException::ActionException() = default;
ActionException::ActionException(const ExceptionInfo& info) : CViscoException(info) {}
ActionException::ActionException(const ActionException&) = default;
ActionException& ActionException::operator=(const ActionException&) = default;
ActionException::~ActionException() = default;
