#pragma once

// What a build of the legacy driver sets in its own way: the model, the status record's layout, the
// firmware gates, the bath's warm-up curve, the record form and the instrument's texts. The TLX-41
// profile is the driver's default; a variant hands its own through ViscometerSetup::profile.

#include "legacy/driver/EnergySaverDelays.h"
#include "legacy/protocol/LegacyFrame.h"
#include "legacy/record/ViscometerData.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <optional>
#include <string>

namespace LX_41 {

struct LegacyProfile {
    const wchar_t* model;             // type, initial name, settings-id prefix ("LX41")
    const wchar_t* builtInModelReply; // taken when the search handed over no reply
    StatusLayout status;
    int energySaverFirmware;          // CES from this firmware on, in hundredths
    bool readsHighTemperatureFlag;    // model reply character 9 'H'
    bool bathPerTube;                 // one CTE per tube (tube 0 first, tube 1 last of batch)
    bool lasShuttleOption;            // the LAS shuttle flag stops the tray advances
    WarmUpCurve warmUp;
    RecordLayout record;
    // The instrument's texts: an error byte (empty for 0), a tube-state code (may hold "%d"), the
    // status flags ("Sleeping\n" alone when sleeping).
    std::wstring (*errorText)(std::uint8_t code);
    std::wstring (*tubeStateText)(unsigned code);
    std::wstring (*bitNames)(std::uint8_t flags, bool sleeping);
    // Tube states a wash may start from besides idle and manual abort: a tube whose sensors are
    // untrained (also counted as rest while a wash starts and as its end) and a paused tray's tube.
    // A build without untrained sensors gives the idle state.
    std::uint8_t untrainedTubeState = 21;
    std::uint8_t pausedTubeState = 22;
    // Whether a measured sample action may be started again; the TLX-40 refuses it.
    bool measuredActionsRunAgain = true;
    // The state a run waiting out its start delay shows its tube in; none where the family has no
    // such state (the TLX-40).
    std::optional<std::uint8_t> delayedTubeState = 23;
};

ORVANTA_EXPORT const LegacyProfile& Tlx41Profile();

} // namespace LX_41
