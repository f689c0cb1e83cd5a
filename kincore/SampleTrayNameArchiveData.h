#pragma once

#include "framework/ArchiveDataBase.h"
#include "platform/system/Export.h"

#include <string>
#include <vector>

namespace KV_COMMON {

// The names of the saved tray set-ups of one tube.
class ORVANTA_EXPORT SampleTrayNameArchiveData : public ORVANTA_CMN::ArchiveDataBase {
public:
    SampleTrayNameArchiveData();
    SampleTrayNameArchiveData(const SampleTrayNameArchiveData& other);
    SampleTrayNameArchiveData& operator=(const SampleTrayNameArchiveData& other);
    ~SampleTrayNameArchiveData() override;

    std::vector<std::wstring> names;
};

} // namespace KV_COMMON
