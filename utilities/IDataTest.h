#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

// A test an editor applies to a cell's text. With final false the text may still be being typed and
// passes when it can begin an acceptable value; with final true it must be complete.
class ORVANTA_EXPORT IDataTest {
public:
    virtual ~IDataTest() = default;
    virtual bool test(const std::wstring& text, bool final) = 0;
};

} // namespace HVXCMN
