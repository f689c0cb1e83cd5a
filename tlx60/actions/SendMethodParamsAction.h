#pragma once

#include "framework/ActionDescription.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
class IControlSource;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Edits the parameters of one named test method of a bath (classification: the method name followed
// by U+000B): a run sends them ("MP") and reads the method table back ("QPM"). Every parameter fetched
// by name is editable from access level 2 on. Passes the instrument's multi-temperature information
// on to the parameter editor.
class ORVANTA_EXPORT SendMethodParamsAction final : public CommonConfigAction,
                                                    public ORVANTA_CMN::IMultiTemperatureInfoProvider {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(const std::wstring& methodName,
                                                        KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SendMethodParamsAction(ConstructionKey, const std::wstring& methodName,
                           KV_COMMON::IKinematicInstrument& instrument, std::uint8_t elementIndex);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;
    // A parameter of access level 0 is raised to 2 on the action's copy before it is handed out.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

    // The instrument's temperatures while it is under host control; none (and Celsius) in local mode
    // or when the instrument offers none. An instrument that cannot tell local from remote mode is
    // taken as under host control.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures,
                                                           std::uint8_t element) const override;
    std::wstring multiTempClassification() const override;
    std::wstring multiTempDesignator() const override;

private:
    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    void LoadCommandVector() override;
    const ORVANTA_CMN::IMultiTemperatureInfoProvider* GetMultiTempInfoProvider() const;
    const ORVANTA_CMN::IControlSource* GetControlSource() const;
    std::wstring Classification() const;

    const std::uint8_t m_elementIndex;
    const std::wstring m_methodName;
    const ActionReplyCheck m_methodReplyCheck;
};

} // namespace TLX60
