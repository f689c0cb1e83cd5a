#pragma once

// The list of existing configurations in the "Save Configuration" dialog of an instrument.

#include "appcore/dialogs/CInstrLoadListCtrl.h"

class CInstrSaveListCtrl : public CInstrLoadListCtrl {};
