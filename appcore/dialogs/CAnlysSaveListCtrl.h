#pragma once

// The list of existing configurations in the "Save Configuration" dialog; it passes the Delete key on
// to its dialog as the chooser's list does.

#include "appcore/dialogs/CAnlysArchiveListCtrl.h"

class CAnlysSaveListCtrl : public CAnlysArchiveListCtrl {};
