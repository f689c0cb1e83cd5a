#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonInstrumentAction.h"
#include "framework/IConfigurable.h"
#include "platform/system/Export.h"
#include "tlx60/actions/ActionReplyCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Sends the preheat parameters that the following sample tests of a bath use ("PP"). Its parameters
// are the command's own objects, not copies: a value set through the action is the value sent. The
// test tray sets them from the sample's test action and queues this action ahead of the test.
class ORVANTA_EXPORT SendPreheatParamsAction final : public ORVANTA_CMN::CommonInstrumentAction,
                                                     public ORVANTA_CMN::IConfigurable {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t element);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SendPreheatParamsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                            std::uint8_t element);

    bool mustConfigure() const override;
    // Does nothing: the parameters are the command's own.
    void refresh() override;
    bool rerunAfterSignalPause() const override;

    void classifications(std::vector<std::wstring>& out) const override;
    // Every parameter whose access level is at most the level, whatever the classification.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

private:
    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    bool WaitForOperationFinish() override;
    void LoadCommandVector() override;
    void GetParameters();

    // The bath the action was made for, kept but not read: the command acts on the element of the
    // context the tray queues it with.
    [[maybe_unused]] const std::uint8_t m_element;
    const ActionReplyCheck m_replyCheck;
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> m_parameters;
};

} // namespace TLX60
