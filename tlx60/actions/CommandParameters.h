#pragma once

#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IConfigParameter;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace TLX60 {

// Setting a named parameter of a firmware command before it is sent. A missing command or parameter
// changes nothing.
class ORVANTA_EXPORT CommandParameters {
public:
    // From a text in display units: through the parameter's converter when it has one, else as the
    // plain text.
    static void setText(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                        const std::wstring& name, const std::wstring& value);
    // A truth value as a value, never through its translated name, so the command gets the same
    // value in every language. False when there is no Boolean parameter of that name.
    static bool setBool(const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                        const std::wstring& name, bool value);
    // The value of another parameter: as a value when both hold the same kind (truth values,
    // integers, reals; choice items such as a target bulb hold integers), else as the source's text
    // in stored units.
    static void copyValue(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& source,
                          const std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>& command,
                          const std::wstring& name);
};

} // namespace TLX60
