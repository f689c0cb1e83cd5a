#pragma once

// The list of saved settings in the instrument settings dialogs: it passes the Delete key on to its
// dialog, as a key-down message of the dialog, so that Delete in the list deletes the selected name.

#include "platform/ui/CListCtrl.h"

class CInstrLoadListCtrl : public platform::ui::CListCtrl {
protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};
