/*
 * Decides whether the efflux times measured so far contain a set that can be accepted. The
 * constructor puts the newest index in the last required place; Evaluate fills the other places as
 * the mode demands and, where the mode calls for agreement, has CheckSelected compare the times.
 * After a success the places hold the chosen list indexes for Index to read.
 */
#include "legacy/record/DeterminationSelection.h"

#include "legacy/record/EffluxTimeList.h"
#include "viscocommon/InvalidException.h"

namespace LX_41 {

DeterminationSelection::DeterminationSelection(int newestIndex, const EffluxTimeList& list,
                                               const DropCriteria& criteria)
    : m_list(list), m_criteria(criteria) {
    // A required count outside the array stores nothing here, and Evaluate then answers null for
    // the known modes.
    const int last = criteria.requiredDeterminations - 1;
    if (last >= 0 && last < DropCriteria::kMaxRequired)
        m_index[static_cast<std::size_t>(last)] = newestIndex;
}

// The pointer returned is this object itself, so it is valid only as long as the selection lives.
const DeterminationSelection* DeterminationSelection::Evaluate() {
    const int required = m_criteria.requiredDeterminations;
    const int count = m_list.Count();
    // Outside 1..4 the selection's places cannot hold the set; nothing is ever selected then.
    const bool placesFit = required >= 0 && required <= DropCriteria::kMaxRequired;
    auto takeLast = [&] {
        // With 5 determinations and 3 required this selects 2, 3 and 4.
        for (int k = 0; k < required; ++k)
            m_index[static_cast<std::size_t>(k)] = count - required + k;
    };
    switch (m_criteria.mode) {
    case DropCriteria::kAlwaysMaximum:
        if (required == 0 || !placesFit || m_criteria.maxDeterminations < required)
            return nullptr;
        takeLast();
        // Accepts without an agreement test once the maximum is reached. As the maximum is at
        // least required, the indexes are then not negative.
        return count >= m_criteria.maxDeterminations ? this : nullptr;
    case DropCriteria::kSuccessive:
        if (required == 0 || !placesFit || count < required)
            return nullptr;
        takeLast();
        return CheckSelected() ? this : nullptr;
    case DropCriteria::kAny:
        // A single determination has nothing to agree with, so the newest one, already in place 0,
        // is accepted as it is.
        if (required <= 1)
            return required == 1 ? this : nullptr;
        if (!placesFit)
            return nullptr;
        return SearchAny(0, 0, m_index[static_cast<std::size_t>(required - 1)]) ? this : nullptr;
    default:
        throw InvalidException();
    }
}

// Tries the sets of required - 1 earlier determinations in increasing lexicographic order.
bool DeterminationSelection::SearchAny(int place, int from, int newest) {
    if (place == m_criteria.requiredDeterminations - 1)
        return CheckSelected();
    for (int i = from; i < newest; ++i) {
        m_index[static_cast<std::size_t>(place)] = i;
        if (SearchAny(place + 1, i + 1, newest))
            return true;
    }
    return false;
}

bool DeterminationSelection::CheckSelected() const {
    const int required = m_criteria.requiredDeterminations;
    // Repeated here because the method is public: it protects the array access and the division by
    // required.
    if (required < 1 || required > DropCriteria::kMaxRequired)
        return false;
    const int count = m_list.Count();
    auto timeAt = [&](int place, double& time) {
        const int index = m_index[static_cast<std::size_t>(place)];
        if (index < 0 || index >= count)
            return false;
        time = m_list.At(index);
        return true;
    };
    double largest = 0, smallest = 0, sum = 0;
    if (!timeAt(0, largest))
        return false;
    // Both extremes start from a real time; a smallest of 0 would make the spread as large as the
    // longest time.
    smallest = largest;
    for (int k = 0; k < required; ++k) {
        double time = 0;
        if (!timeAt(k, time))
            return false;
        sum += time;
        if (time < smallest)
            smallest = time;
        else if (time > largest)
            largest = time;
    }
    // Times 100.0, 100.2 and 100.4 pass a spread of 0.4 and a mean of 100.2 to the criteria.
    return m_criteria.Agree(largest - smallest, sum / required);
}

} // namespace LX_41
