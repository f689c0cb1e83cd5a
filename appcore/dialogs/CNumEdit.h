#pragma once

// The core's number edit: the window layer's (platform/ui/CNumberEdit.h), under the name the
// core's dialogs use.

#include "platform/ui/CNumberEdit.h"

class CNumEdit : public platform::ui::CNumberEdit {
public:
    using CNumberEdit::CNumberEdit;
};
