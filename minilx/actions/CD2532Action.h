#pragma once

// The D2532 procedure on a low-temperature MiniLX: the same sample soaked and measured up to three
// times, each stage with its own soak time, one Samples row per stage. The description shows the KV
// of the last stage stored.
//
// State line as the low-temperature measure action's (22 fields); a line of fewer than 20 fields
// is not read (the criteria restart from their defaults).

#include "minilx/actions/CLTViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CD2532Action : public CLTViscAction {
public:
    static constexpr unsigned kStrDescription = 631;

    static std::unique_ptr<CD2532Action> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument);

    explicit CD2532Action(C_Viscometer& instrument);
    ~CD2532Action() override;

    bool configured() override { return IsConfigured(); }
    std::wstring getName() override { return L"D2532 Action"; }

protected:
    void WriteState(StateLine& line) override { WriteLTState(line, nullptr); }
    void ParseOldState(const std::vector<std::wstring>& tokens) override { ParseOldLTState(tokens, nullptr); }
    void ParseState(const std::vector<std::wstring>& tokens) override { ParseLTState(tokens, nullptr, 20); }
};

} // namespace MINI_LX
