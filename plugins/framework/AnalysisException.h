#pragma once

// The plug-ins' failure for the error monitor: a CViscoException of their own kind.

#include "viscocommon/CViscoException.h"

class AnalysisException : public CViscoException {
public:
    using CViscoException::CViscoException;
};
