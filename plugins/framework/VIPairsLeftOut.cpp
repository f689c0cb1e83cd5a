/*
 * Counts the pairs a report or export leaves out and builds the status text from them. leaveOut
 * records a pair both in the counted map, which countAnew empties, and in the named set, which
 * keeps it, so a pair met in a fresh read counts again but is not named twice.
 */
#include "plugins/framework/VIPairsLeftOut.h"

#include "plugins/framework/FrameworkResources.h"

namespace {

constexpr unsigned kIdleText = 242;
constexpr unsigned kReportLeftOutText = 296;
constexpr unsigned kExportLeftOutText = 297;

// Each fault's summary, "%1" its count, in the order the status lists them.
constexpr struct {
    VIPairFault fault;
    unsigned summary;
} kSummaries[] = {{VIPairFault::viscosityOrder, 298},
                  {VIPairFault::temperatureOrder, 299},
                  {VIPairFault::kv100BelowMinimum, 300},
                  {VIPairFault::notFinite, 301}};

} // namespace

bool VIPairsLeftOut::leaveOut(const std::wstring& pair, VIPairFault fault) {
    // Assignment keeps one entry per pair, holding the fault met last.
    m_counted[pair] = fault;
    return m_named.insert(pair).second;
}

std::wstring VIPairsLeftOut::statusText(bool report) const {
    if (m_counted.empty())
        return FrameworkString(kIdleText);
    std::map<VIPairFault, int> counts;
    for (const auto& [pair, fault] : m_counted)
        ++counts[fault];
    std::wstring reasons;
    for (const auto& summary : kSummaries) {
        const auto found = counts.find(summary.fault);
        if (found != counts.end())
            reasons += (reasons.empty() ? L"" : L"; ") +
                       FrameworkMessage(summary.summary, {std::to_wstring(found->second)});
    }
    // Two pairs with one fault and one with another give the total 3 and two reasons.
    return FrameworkMessage(report ? kReportLeftOutText : kExportLeftOutText,
                            {std::to_wstring(m_counted.size()), reasons});
}
