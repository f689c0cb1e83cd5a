#pragma once

// The list of saved configurations in the "Choose Analysis" dialog: a list control that passes the
// Delete key on to its dialog, as a key-down message of the dialog, so that Delete in the list
// deletes the selected configuration.

#include "platform/ui/CListCtrl.h"

class CAnlysArchiveListCtrl : public platform::ui::CListCtrl {
protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};
