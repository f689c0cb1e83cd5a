/*
 * Takes shared ownership of the key and clock by moving both constructor arguments.
 */
#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

Instrument::Instrument(std::shared_ptr<ModelKey> key, std::shared_ptr<IClock> clock)
    : m_key(std::move(key)), m_clock(std::move(clock)) {}

Instrument::~Instrument() = default;

} // namespace E_TLX62
