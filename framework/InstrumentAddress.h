#pragma once

#include <cstdint>

namespace ORVANTA_CMN {

// An instrument's address: the character code of its digit, "0" to "9" and "A" to "F".
enum InstrumentAddress : std::uint32_t {
    InstrumentAddress0 = '0',
    InstrumentAddress1 = '1',
    InstrumentAddress2 = '2',
    InstrumentAddress3 = '3',
    InstrumentAddress4 = '4',
    InstrumentAddress5 = '5',
    InstrumentAddress6 = '6',
    InstrumentAddress7 = '7',
    InstrumentAddress8 = '8',
    InstrumentAddress9 = '9',
    InstrumentAddressA = 'A',
    InstrumentAddressB = 'B',
    InstrumentAddressC = 'C',
    InstrumentAddressD = 'D',
    InstrumentAddressE = 'E',
    InstrumentAddressF = 'F',
};

} // namespace ORVANTA_CMN
