#pragma once

#include "platform/system/Export.h"
#include "platform/ui/CEdit.h"

namespace KV_COMMONGUI {

// An edit box for names (archive entries, trays): letters, digits, blanks, "(", ")", "-" and
// control keys pass; every other character is refused.
class ORVANTA_EXPORT AlphaNumericEditBox : public platform::ui::CEdit {
public:
    AlphaNumericEditBox();
    ~AlphaNumericEditBox() override;

    // Whether a typed character passes the filter.
    static bool accepts(unsigned ch);

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
};

} // namespace KV_COMMONGUI
