#pragma once

// Purges the selected solvent lines (A, B, C) one after another, each valve held open for 30
// seconds; the instrument is held as a service action meanwhile. The context is one decimal number
// without a comma: bit 0 line A, bit 1 line B, bit 2 line C.

#include "minilx/actions/CMiniLXAction.h"

#include <chrono>
#include <cstdint>

namespace MINI_LX {

class ORVANTA_EXPORT CPurgeSolventLinesAtn : public CMiniLXAction {
public:
    static constexpr unsigned kStrDescription = 632, kStrPurgingA = 636, kStrPurgingB = 637, kStrPurgingC = 638;
    static constexpr std::chrono::milliseconds kPurgeTime{30000};
    // Valve bytes of CSB: all closed, the purge set-up, the bit that opens a line, and the bits that
    // select lines B and C (line A is the set-up's own).
    static constexpr std::uint8_t kValvesClosed = 0x00, kPurgeSetUp = 0x50, kOpenLine = 0x01, kSelectB = 0x20,
                                  kSelectC = 0x24;

    static std::unique_ptr<CPurgeSolventLinesAtn> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CPurgeSolventLinesAtn(C_Viscometer& instrument);
    ~CPurgeSolventLinesAtn() override;

    // Throws ActionException: 305 for a context with a comma, 303 while running or while the
    // instrument is busy, 304 when no worker starts.
    void begin(ActionWatcher* watcher, std::wstring context) override;
    std::wstring getName() override { return L"Purge Solvent Lines Action"; }
    int tube() override { return -1; }

protected:
    void Work(ActionRun& run) override;
    void OnFailure(const ActionException& failure, ActionRun& run) override;

private:
    struct Run;
    bool parseContext(const std::wstring& context);
    static void status(ActionRun& run, unsigned stringId);

    bool m_lineA = false, m_lineB = false, m_lineC = false;
};

} // namespace MINI_LX
