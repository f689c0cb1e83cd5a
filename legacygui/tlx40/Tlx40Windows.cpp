#include "legacygui/tlx40/Tlx40Windows.h"

#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/config/CViewAction.h"

namespace LX_40 {

// The profile's model keys the entries, keeping them to this instrument.
void RegisterTlx40Windows() { LX_41::RegisterViewActions(Tlx40Profile().model); }

} // namespace LX_40
