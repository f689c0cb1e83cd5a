#pragma once

#include "platform/system/Export.h"
#include "tlx60/driver/IStatusResponse.h"

#include <memory>
#include <string>

namespace TLX_62 {

// The status reply of firmware above 1.08: "QST" and the 84-byte record (168 hex digits). Copies
// share the decoded snapshot.
class ORVANTA_EXPORT StatusResponse109 : public IStatusResponse {
public:
    // Throws HVXCMN::HVXConversionException for a reply text of another length or with a character
    // that is not a protocol hex digit; nothing is decoded from such a text.
    static std::shared_ptr<IStatusResponse> create(const std::wstring& replyText);

    explicit StatusResponse109(const std::wstring& replyText);

    const std::wstring& getCommandType() const override;
    std::shared_ptr<InputStatusState> getInputStatus() const override;
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus>
    getKinematicInstrumentStatus() const override;
    void instrumentCommLost() override;

private:
    std::shared_ptr<InputStatusState> m_status;
};

} // namespace TLX_62
