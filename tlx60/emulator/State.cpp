#include "tlx60/emulator/State.h"

namespace E_TLX60 {

State::~State() = default;

} // namespace E_TLX60
