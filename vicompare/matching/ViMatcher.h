#pragma once

// Pairing of the low- and high-temperature rows of one VI domain. Rows of both sides with the same
// description (compared exactly, letter case included) that were measured at most 8 hours (and half
// a second) apart are paired, each row with its nearest unpaired partner in time order.

#include "viscocommon/OleDateTime.h"

#include <cstddef>
#include <string>
#include <vector>

namespace VICOMPARE {

// The columns of a Samples row that pairing reads.
// GUIDs are kept in their stored "{...}" text, upper case.
struct ViRow {
    std::wstring sampleGuid;
    std::wstring description;
    OleDateTime timestamp;
    bool valid = true;
    std::wstring viLowGuid;
};

struct ViPair {
    std::size_t low;  // index into the sorted low rows
    std::size_t high; // index into the sorted high rows
};

// Sorts both sides by description (stable: equal descriptions keep their time order) and returns the
// accepted pairs in the order they were found. A row found on both sides is never paired with
// itself. Without allowInvalid an invalid row is passed over on its own side only, so it does not
// keep a valid row of the same description from its partner.
std::vector<ViPair> matchRows(std::vector<ViRow>& low, std::vector<ViRow>& high, bool allowInvalid);

// The span between two measurements that still pairs them: 8 hours, with half a second of slack
// for times that were rounded to the second.
constexpr double kMatchWindowDays = 1.0 / 3.0;
constexpr double kMatchSlackDays = 1.0 / 172800.0;

} // namespace VICOMPARE
