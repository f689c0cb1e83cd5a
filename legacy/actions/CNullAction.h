#pragma once

// The placeholder of an empty tray position. Its one text is both its sample identifier and its
// saved state; begin reports started and finished at once and leaves it disabled.

#include "legacy/actions/LegacyAction.h"

#include <mutex>
#include <string>

namespace LX_41 {

class ORVANTA_EXPORT CNullAction : public LegacyAction {
public:
    static constexpr const wchar_t* kName = L"Null Action";

    void abort() override {}
    void begin(ActionWatcher* watcher, std::wstring context) override;
    bool configured() override;
    bool disabled() override;
    bool edit() override { return true; }
    std::wstring getDescription() override; // "No action", in the user's language
    std::wstring getName() override { return kName; }
    std::wstring getSampleID() override;
    std::wstring getState() override { return getSampleID(); }
    void lock() override { m_lock.lock(); }
    bool running() override { return false; }
    void setSampleID(std::wstring sampleID) override;
    void setState(std::wstring state) override { setSampleID(std::move(state)); }
    void unlock() override { m_lock.unlock(); }
    int runResult() override { return 1; }

private:
    std::recursive_mutex m_lock;
    std::wstring m_text;
    bool m_configured = true, m_disabled = false;
};

} // namespace LX_41
