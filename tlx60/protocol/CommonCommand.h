#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/IConfigurable.h"
#include "framework/IInstrumentCommand.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ORVANTA_CMN {

class ICommandClient;

// Base of every TLX60 firmware command and query: the instrument's address, the two-letter code, the
// client told about the reply and the command's own configuration parameters. A command is made and
// filled on an action's thread and then only read by the link's thread; it holds no lock.
class ORVANTA_EXPORT CommonCommand : public IInstrumentCommand, public IConfigurable {
public:
    // Milliseconds every TLX60 command and query allows for its reply on top of the transmission time.
    static constexpr unsigned kResponseTimeout = 4000;

    CommonCommand(const CommonCommand&) = delete;
    CommonCommand& operator=(const CommonCommand&) = delete;
    ~CommonCommand() override;

    // The two-letter code ("AB").
    const std::wstring& commandType() override;
    std::shared_ptr<ICommandClient> commandClient() override;
    void setCommandClient(std::shared_ptr<ICommandClient> client) override;
    // Queries ignore the context.
    void applyContext(const std::wstring& context) override;

    // The classifications of the parameters listed at access level 0, each once, in listing order.
    void classifications(std::vector<std::wstring>& out) const override;
    // Every parameter whose access level is at most the level, in ascending id (equal ids keep key
    // order); the classification and the index are not used.
    void configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                          UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<IConfigParameter> getConfigParameter(const std::wstring& key,
                                                         std::uint8_t index) const override;

    const std::wstring& addressText() const { return m_addressText; }

protected:
    CommonCommand(const std::wstring& addressText, const std::wstring& code,
                  std::shared_ptr<ICommandClient> client);

    // "/" + address + kindAndCode ("CAB", "QBI") + field + CR; the parts are checked (FormatHostLine).
    std::wstring FormatCommand(std::wstring_view kindAndCode, const std::wstring& field) const;

    ConfigParameterMap& parameters() { return m_parameters; }

    // The current value of one of the command's own parameters. Each throws
    // HVXCMN::HVXInvalidArgumentException when the parameter is missing or of another kind, or when
    // its value lies outside the range its acceptable values give (UI type range) or, for a text,
    // is longer than its maximum length.
    std::uint8_t GetUINT8Parameter(const std::wstring& name) const;
    std::int16_t GetINT16Parameter(const std::wstring& name) const;
    std::uint16_t GetUINT16Parameter(const std::wstring& name) const;
    bool GetBoolParameter(const std::wstring& name) const;
    double GetDoubleParameter(const std::wstring& name) const;
    std::wstring GetWStringParameter(const std::wstring& name) const;

private:
    template <class Item> std::shared_ptr<Item> FindParameter(const std::wstring& name) const;
    void CheckRange(const IConfigParameter& parameter, double value) const;

    const std::wstring m_addressText;
    std::shared_ptr<ICommandClient> m_commandClient;
    const std::wstring m_code;
    ConfigParameterMap m_parameters;
};

} // namespace ORVANTA_CMN
