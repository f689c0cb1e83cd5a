#pragma once

// Everything the application core, the instrument modules and the main program meet through.

#include "appcore/analysis/AnalysisListMonitor.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/CommandClient.h"
#include "appcore/instruments/InstrErrorClient.h"
#include "appcore/instruments/InstrStatusClient.h"
#include "appcore/instruments/TrayWatcher.h"
#include "appcore/instruments/UserInterfaceClient.h"
#include "appcore/instruments/ViscometerArray.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/instruments/ViscometerInstrument.h"
