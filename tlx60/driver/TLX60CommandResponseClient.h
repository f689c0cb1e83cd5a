#pragma once

#include "framework/ICommandResponseClient.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>

namespace TLX60 {

// The guard through which a link reaches its driver. The link holds the guard, the guard holds a
// plain pointer to the driver's receiver; the driver's destructor cleans the guard up first, and
// from then on whatever the link delivers ends here. Deliveries and clean-up are serialised by the
// guard's mutex, so clean-up waits for a delivery under way; it must not be called from within one.
class ORVANTA_EXPORT TLX60CommandResponseClient : public ORVANTA_CMN::ICommandResponseClient {
public:
    // The target is not owned.
    static std::shared_ptr<TLX60CommandResponseClient> create(ORVANTA_CMN::ICommandResponseClient* target);

    explicit TLX60CommandResponseClient(ORVANTA_CMN::ICommandResponseClient* target);

    // Passed on to the target while there is one; dropped after cleanUp.
    void processCommandResponse(std::shared_ptr<ORVANTA_CMN::ICommandResponse> response) override;
    void signalCommunicationsLoss() override;

    // Forgets the target; later deliveries do nothing.
    void cleanUp();

private:
    std::mutex m_mutex;
    ORVANTA_CMN::ICommandResponseClient* m_target;
};

} // namespace TLX60
