#pragma once

// A report list that draws its own cells: each text shortened at its end with "..." to its column
// less 4 pixels (the first column left aligned, the others right aligned), selected rows in the
// selection colours, a focus rectangle around the row with the focus state. The lists of the
// calibration records and of the VI domains share it; each adds its own focus rule. GUI thread.

#include "viscocommon/ListControl.h"

#include <string>

namespace HVXCMN {

class ORVANTA_EXPORT FittedListControl : public ListControl {
public:
    // The text of a cell as it is drawn.
    std::wstring ShownText(int row, int column) const;

protected:
    void OnAttach() override;
};

} // namespace HVXCMN
