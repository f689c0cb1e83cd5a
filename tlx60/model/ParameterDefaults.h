#pragma once

#include "platform/system/Export.h"
#include "utilities/HVXException.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TLX_62 {

class BathModel;

// Factory defaults of parameter groups, read from the conditional defaults file that the
// installation puts beside the program. An entry may hold only from a main-board firmware version on,
// or only for tubes of a number of bulbs; within one parameter the last entry that holds wins.
// The file is read anew at each call, so a changed file counts at once. Any thread.
class ORVANTA_EXPORT ParameterDefaults {
public:
    static constexpr const char* kFileName = "TLX60ParameterDefaults.JSON";

    // One condition of an entry: its "ConditionType" and "ConditionValue" texts.
    struct DefaultCondition {
        std::string type;
        std::string value;
    };

    // Records a failure to read the file: message, tray (1 for bath 0, 2 for bath 1), level.
    using ErrorLog = std::function<void(const std::wstring&, std::uint8_t, HVXCMN::HVXExceptionLevel)>;

    // baths[i] is bath i; the models must outlive this object. The file is looked for in folder.
    ParameterDefaults(std::vector<const BathModel*> baths, ErrorLog errorLog);
    ParameterDefaults(std::vector<const BathModel*> baths, ErrorLog errorLog, std::filesystem::path folder);
    ~ParameterDefaults();

    // Sets result[key] for each parameter of the group whose entries hold on the bath; a path of the
    // form method name, U+000B, group reads that method's group. False (nothing logged) when the bath
    // or the group does not exist or an entry is malformed (what was set before stays); false (logged)
    // when the file cannot be read or is not JSON.
    bool getDefaultValues(const std::wstring& path, std::map<std::wstring, std::wstring>& result,
                          unsigned bath) const;

    // True exactly for "DefaultWash", "Test", "Wash" and "Restricted".
    static bool isDefaultable(const std::wstring& classification);

private:
    bool GetDefaultParameterInfo(const std::string& nodePath, const boost::property_tree::ptree& tree,
                                 std::map<std::wstring, std::wstring>& result, unsigned bath) const;
    bool ParameterMeetsCondition(const std::vector<DefaultCondition>& conditions, unsigned bath) const;

    std::vector<const BathModel*> m_baths;
    ErrorLog m_errorLog;
    std::filesystem::path m_folder;
};

} // namespace TLX_62
