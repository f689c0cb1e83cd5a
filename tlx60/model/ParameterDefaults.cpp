/*
 * Looks up default values for a group of parameters in a JSON file and keeps those whose
 * conditions fit a given bath. getDefaultValues parses the file and turns the path into a node
 * path, GetDefaultParameterInfo walks the entries under that node, and ParameterMeetsCondition
 * compares each entry with the bath's model. Values go straight into the caller's map as they are
 * found, so a walk that stops early leaves the earlier ones there. Nothing is cached between
 * calls.
 */
#include "tlx60/model/ParameterDefaults.h"

#include "platform/system/Format.h"
#include "platform/system/Paths.h"
#include "tlx60/model/BathModel.h"
#include "tlx60/model/ParameterPaths.h"

// Boost 1.74's JSON reader still uses the global bind placeholders.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace TLX_62 {

namespace {

namespace pt = boost::property_tree;

constexpr const char* kMinFirmwareVersion = "MinFirmwareVersion";
constexpr const char* kNumBulbs = "NumBulbs";
// Marks that no firmware bound was read. It is only assigned and never computed, so comparing it
// for exact equality is reliable.
constexpr double kNoFirmwareBound = std::numeric_limits<double>::max();
// Zero stands for both a condition without a bulb count and a bath whose tube type is unknown.
constexpr std::uint16_t kNoBulbCount = 0;

const wchar_t* const kDefaultableGroups[] = {L"DefaultWash", L"Test", L"Wash", L"Restricted"};

// Reads the number at the start of the text in the classic locale; leaves value as it was otherwise.
template <class T> void readNumber(const std::string& text, T& value) {
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    // A failed extraction can write zero or a limit to its target, so the number is read into a
    // local first; otherwise the caller's marker would be lost. Text after the number is ignored:
    // "2 bulbs" gives 2.
    T read{};
    stream >> read;
    if (!stream.fail())
        value = read;
}

} // namespace

ParameterDefaults::ParameterDefaults(std::vector<const BathModel*> baths, ErrorLog errorLog)
    : ParameterDefaults(std::move(baths), std::move(errorLog), platform::paths::programFolder()) {}

ParameterDefaults::ParameterDefaults(std::vector<const BathModel*> baths, ErrorLog errorLog,
                                     std::filesystem::path folder)
    : m_baths(std::move(baths)), m_errorLog(std::move(errorLog)), m_folder(std::move(folder)) {}

ParameterDefaults::~ParameterDefaults() = default;

bool ParameterDefaults::getDefaultValues(const std::wstring& path,
                                         std::map<std::wstring, std::wstring>& result, unsigned bath) const {
    // Tested before the file is read, because ParameterMeetsCondition later dereferences
    // m_baths[bath] without a further test.
    if (bath >= m_baths.size() || !m_baths[bath] || path.empty())
        return false;
    pt::ptree tree;
    try {
        pt::read_json((m_folder / kFileName).string(), tree);
    } catch (const pt::json_parser_error& error) {
        // The message names the file, the line where known, and the reason.
        if (m_errorLog)
            m_errorLog(platform::format::utf8ToWide(error.what()), std::uint8_t(bath + 1), HVXCMN::HVXLevel0);
        return false;
    }
    std::vector<std::wstring> parts;
    // With the separator, the two parts become two levels of the tree: method M and group Wash
    // give M.Wash. parts[1] exists only when the split returned true.
    const std::string nodePath =
        TLX60::splitParameterPath(path, parts)
            ? platform::format::wideToUtf8(parts[0]) + "." + platform::format::wideToUtf8(parts[1])
            : platform::format::wideToUtf8(path);
    return GetDefaultParameterInfo(nodePath, tree, result, bath);
}

bool ParameterDefaults::isDefaultable(const std::wstring& classification) {
    for (const wchar_t* group : kDefaultableGroups) {
        if (classification == group)
            return true;
    }
    return false;
}

bool ParameterDefaults::GetDefaultParameterInfo(const std::string& nodePath, const pt::ptree& tree,
                                                std::map<std::wstring, std::wstring>& result,
                                                unsigned bath) const {
    const auto group = tree.get_child_optional(pt::ptree::path_type(nodePath, '.'));
    if (!group)
        return false;
    try {
        for (const auto& member : *group) {
            // Of two members with the same name, both walks read the first.
            const pt::ptree& entries = group->find(member.first)->second;
            // Entries run in file order and each one that holds overwrites the value before it. If
            // an unconditional entry says 10 and a later one that fits says 20, the result is 20;
            // in the opposite order it would be 10.
            for (const auto& entry : entries) {
                std::vector<DefaultCondition> conditions;
                for (const auto& condition : entry.second.get_child("Condition"))
                    conditions.push_back({condition.second.get<std::string>("ConditionType"),
                                          condition.second.get<std::string>("ConditionValue")});
                // Read before the conditions are judged, so an entry without a value ends the walk
                // even if it would not hold on this bath.
                const std::string value = entry.second.get<std::string>("Value");
                if (ParameterMeetsCondition(conditions, bath))
                    result[platform::format::utf8ToWide(member.first)] = platform::format::utf8ToWide(value);
            }
        }
    } catch (const pt::ptree_error&) {
        // A required member is missing: the entries before it keep their effect.
        return false;
    }
    return true;
}

bool ParameterDefaults::ParameterMeetsCondition(const std::vector<DefaultCondition>& conditions,
                                                unsigned bath) const {
    if (conditions.empty())
        return true;
    // A number that cannot be read leaves its marker in place and counts as no condition. When a
    // type occurs twice, the last readable number counts.
    double firmwareBound = kNoFirmwareBound;
    std::uint16_t bulbs = kNoBulbCount;
    for (const DefaultCondition& condition : conditions) {
        if (condition.type == kMinFirmwareVersion)
            readNumber(condition.value, firmwareBound);
        else if (condition.type == kNumBulbs)
            readNumber(condition.value, bulbs);
    }
    const BathModel& model = *m_baths[bath];
    // A tube of unknown type has no sensors and so no bulb count that a condition could name.
    const std::uint8_t sensors = model.numTubeSensors();
    // One sensor is not a bulb: 3 sensors give 2 bulbs. The test for zero keeps an unknown tube
    // from wrapping round to 65535.
    const std::uint16_t bathBulbs = sensors > 0 ? std::uint16_t(sensors - 1) : kNoBulbCount;
    if (bulbs != kNoBulbCount && bulbs != bathBulbs)
        return false;
    // The bulb count has already matched or was not asked for, so the firmware decides alone. A
    // bound of 1.19 holds at 1.19 and above, but not at 1.09.
    if (firmwareBound != kNoFirmwareBound)
        return firmwareBound <= model.microBoardFirmwareVersion(0);
    // Without a firmware bound, only a matched bulb count makes the entry hold. Conditions of
    // other types alone therefore give false, unlike an empty condition list.
    return bulbs != kNoBulbCount;
}

} // namespace TLX_62
