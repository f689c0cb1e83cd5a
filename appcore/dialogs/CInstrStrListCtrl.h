#pragma once

// The list of saved settings in the "Save Instrument" dialog.

#include "appcore/dialogs/CInstrLoadListCtrl.h"

class CInstrStrListCtrl : public CInstrLoadListCtrl {};
