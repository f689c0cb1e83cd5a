#pragma once

// Everything the application core, the instrument modules and the main program meet through.

#include "appcore/Action.h"
#include "appcore/ActionWatcher.h"
#include "appcore/AnalysisListMonitor.h"
#include "appcore/CommandClient.h"
#include "appcore/InstrErrorClient.h"
#include "appcore/InstrStatusClient.h"
#include "appcore/TrayWatcher.h"
#include "appcore/UserInterfaceClient.h"
#include "appcore/ViscometerArray.h"
#include "appcore/ViscometerArrayMonitor.h"
#include "appcore/ViscometerGroup.h"
#include "appcore/ViscometerGroupArray.h"
#include "appcore/ViscometerInstrument.h"
