#pragma once

// The matcher's one configuration action, "General configuration": its window is the configuration
// view (CGenCfgVw) of the instrument, one per display name.

#include "vicompare/CBaseAction.h"

namespace VICOMPARE {

class CVIComparer;

class CGenConfigAction : public CBaseAction {
public:
    static constexpr wchar_t kName[] = L"VI Matcher General Configure";

    explicit CGenConfigAction(CVIComparer& comparer);

    std::wstring getName() override { return kName; }
    // GUI thread: opens the configuration window, or brings the open one forward and returns 0.
    long performCreation() override;

private:
    CVIComparer& m_comparer;
};

} // namespace VICOMPARE
