#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
class ITestActionFactory;
class ITestActionTray;
} // namespace KV_COMMON

namespace KV_COMMONGUI {

// Makes the test-action trays of one instrument family and gives its test-action factory. Holds no
// state: the views keep one by shared pointer and call it from the GUI thread at any time.
class ORVANTA_EXPORT ITestActionManager {
public:
    virtual ~ITestActionManager() = default;
    // A new, empty tray of the family for the instrument's tray.
    virtual std::shared_ptr<KV_COMMON::ITestActionTray> createTestActionTray(KV_COMMON::IKinematicInstrument& instrument,
                                                                             std::uint8_t tray) = 0;
    // The family's process-wide factory.
    virtual KV_COMMON::ITestActionFactory& getTestActionFactory() = 0;
};

} // namespace KV_COMMONGUI
