#pragma once

#include "framework/ItemDescription.h"
#include "platform/system/Export.h"
#include "tlx60/model/DataModelBase.h"

#include <memory>
#include <string>
#include <vector>

namespace TLX_62 {

// The identity of a TLX62: address, user ID, remote client name and serial number. Every operation
// takes the model's lock.
class ORVANTA_EXPORT InstrumentModel : public TLX60::DataModelBase {
public:
    InstrumentModel();
    ~InstrumentModel() override;

    // Fills the table once, after the firmware version is set.
    void buildParameters();

    // A deep copy of the parameter, or empty when there is none.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getParameterCopy(const std::wstring& key) const;
    // Appends the descriptions of the parameters of the classification (every one but "Miscellaneous"
    // for an empty text) whose level is at most the given one, in ascending id.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level) const;

    double firmwareVersion() const;
    void setFirmwareVersion(double version);

private:
    double m_firmwareVersion = 0.0;
};

} // namespace TLX_62
