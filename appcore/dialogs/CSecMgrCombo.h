#pragma once

// The user-name box of the security dialogs: a double quote, an apostrophe or a comma typed into it
// is refused, so that no user name holds one.

#include "platform/ui/CComboBox.h"

class CSecMgrCombo : public platform::ui::CComboBox {
protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};
