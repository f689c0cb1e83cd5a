#pragma once

#include "framework/ArchiveFilterBase.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace KV_COMMON {

class IKinematicInstrument;
class ITestActionFactory;

// Which saved tray set-up is meant: the filter of the tray archives and the identity held by a saved
// set-up. Fields are set directly by the caller; the pointers are not owned and must outlive the use.
class ORVANTA_EXPORT SampleTrayDataArchiveFilter : public ORVANTA_CMN::ArchiveFilterBase {
public:
    SampleTrayDataArchiveFilter();
    SampleTrayDataArchiveFilter(const SampleTrayDataArchiveFilter& other);
    SampleTrayDataArchiveFilter& operator=(const SampleTrayDataArchiveFilter& other);
    ~SampleTrayDataArchiveFilter() override;

    // The instrument whose tray is saved or loaded; its type is part of the record's name.
    IKinematicInstrument* instrument = nullptr;
    // Re-creates the saved test actions.
    ITestActionFactory* actionFactory = nullptr;
    std::wstring tubeID;
    // The name the set-up is saved under.
    std::wstring trayName;
    // Bath (tube position) on the instrument.
    std::uint8_t tubeIndex = 0;
};

} // namespace KV_COMMON
