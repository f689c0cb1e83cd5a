#include "tlx60gui/MaintenanceActions.h"

#include "viscocommon/InvalidException.h"

namespace TLX60GUI {

Action* createConfigAction(KV_COMMONGUI::IInterimViscometerInstrument&, int, bool) {
    throw InvalidException();
}

Action* createServiceAction(KV_COMMONGUI::IInterimViscometerInstrument&, int) {
    throw InvalidException();
}

} // namespace TLX60GUI
