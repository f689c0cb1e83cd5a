#pragma once

#include "framework/ArchiveDataBase.h"
#include "framework/IAction.h"
#include "kincore/SampleTrayDataArchiveFilter.h"
#include "platform/system/Export.h"

#include <memory>
#include <vector>

namespace KV_COMMON {

// A saved tray set-up: the test actions of one tube's tray positions, in tray order. A loaded set-up
// holds an empty pointer where a saved method is no longer offered.
class ORVANTA_EXPORT SampleTrayArchiveData : public ORVANTA_CMN::ArchiveDataBase {
public:
    SampleTrayArchiveData();
    explicit SampleTrayArchiveData(const SampleTrayDataArchiveFilter& identity);
    SampleTrayArchiveData(const SampleTrayArchiveData& other);
    SampleTrayArchiveData& operator=(const SampleTrayArchiveData& other);
    ~SampleTrayArchiveData() override;

    SampleTrayDataArchiveFilter identity() const { return m_identity; }

    std::vector<std::shared_ptr<ORVANTA_CMN::IAction>> actions;

private:
    SampleTrayDataArchiveFilter m_identity;
};

} // namespace KV_COMMON
