#pragma once

// An edit for a settings name: it refuses punctuation, symbols and every character from 128 up,
// so that a name stays safe wherever it is stored. Letters A to Z and a to z, digits, space and the
// control keys are handled as usual. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CEdit.h"

class ORVANTA_EXPORT CSaveEdit : public platform::ui::CEdit {
protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};
