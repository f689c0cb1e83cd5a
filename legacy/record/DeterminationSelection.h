#pragma once

// The rule that picks agreeing determinations. The measurement worker builds one after every
// determination with the newest index and calls Evaluate; the first selection answered ends the
// determinations, and the mean of its times gives the viscosity.

#include "legacy/record/DropCriteria.h"
#include "platform/system/Export.h"

#include <array>

namespace LX_41 {

class EffluxTimeList;

class ORVANTA_EXPORT DeterminationSelection {
public:
    // The list and criteria are not owned and must outlive the selection.
    DeterminationSelection(int newestIndex, const EffluxTimeList& list, const DropCriteria& criteria);

    // This selection when its determinations are accepted, else null. Throws InvalidException for a
    // mode other than 0, 1 or 2.
    const DeterminationSelection* Evaluate();
    // Whether the determinations at the first (required) places agree.
    bool CheckSelected() const;
    // The list index at place k (0 .. required - 1).
    int Index(int place) const { return m_index.at(static_cast<std::size_t>(place)); }

private:
    bool SearchAny(int place, int from, int newest);

    std::array<int, DropCriteria::kMaxRequired> m_index{};
    const EffluxTimeList& m_list;
    const DropCriteria& m_criteria;
};

} // namespace LX_41
