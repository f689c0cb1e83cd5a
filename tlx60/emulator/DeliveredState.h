#pragma once

#include "tlx60/emulator/ModelKey.h"

#include "platform/system/Export.h"

#include <cstdint>

namespace E_TLX62 {

// An emulated TLX62 as a laboratory receives it: both baths at 40.00 °C with the temperature
// calibrated there, each bath's tube a two-bulb Ubbelohde (tube type 1) with a real tube's constants
// for light fuels (C 0.01984 mm²/s², E 65 mm²·s: a diesel of 2 to 4.5 mm²/s drains in 100 to 230 s)
// and its three sensors trained at that temperature, trays that end after their last sample. The
// set-up (orvanta-init) prepares the simulated instruments so; the module's simulated test times
// (kDeliveredDropTimes) give such a tube plausible flow times.
struct DeliveredState {
    static constexpr std::int32_t kTemperature = 40000; // thousandths of a degree
    static constexpr std::int32_t kTolerance = 20;
    static constexpr std::uint16_t kTubeType = 1;
    static constexpr double kBulbC = 0.01984; // mm²/s²
    static constexpr double kBulbE = 65.0;    // mm²·s
    static constexpr std::uint8_t kTrainedSensors = 0x07;
    // The simulated tests' drain and pull times, hundredths of a second, one per determination, as
    // the TLX60 module's settings "Simulated Drop Times" and "Simulated Pull Times" hold them: a
    // diesel of about 3.00 mm²/s, its determinations within 0.1 % of each other.
    static constexpr wchar_t kDropTimes[] = L"15120,15131,15126,15117";
    static constexpr wchar_t kPullTimes[] = L"1500,1500,1500,1500";

    // Writes the state into the instrument's store (its defaults first). Throws what the store throws.
    ORVANTA_EXPORT static void prepare(const ModelKey& key);
};

} // namespace E_TLX62
