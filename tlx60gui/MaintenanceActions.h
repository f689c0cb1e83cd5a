#pragma once

// The Configure and Service menus of a TLX62: the maintenance actions an instrument's
// createConfigAction and createServiceAction return. Past the end of a menu: InvalidException.

class Action;

namespace KV_COMMONGUI {
class IInterimViscometerInstrument;
}

namespace TLX60GUI {

// withRename: the instrument's firmware can rename test methods (the newer list).
Action* createConfigAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, int index, bool withRename);
Action* createServiceAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, int index);

} // namespace TLX60GUI
