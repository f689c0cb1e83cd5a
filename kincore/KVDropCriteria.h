#pragma once

#include "framework/BoolDataItem.h"
#include "framework/TestParameters.h"
#include "kincore/DCModeDataItem.h"
#include "kincore/DropCriteriaMode.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace KV_COMMON {

// The rules by which determinations agree: how many must agree, how many may run at most, how close
// they must be (percent of their mean, seconds, or either) and which may be combined. Test methods,
// sample records and the method model of the instrument carry a set each. Copies share the
// parameter items (a value set through one shows in the other); the items keep no reference to the
// set that made them, so either may outlive the other. No locking: the owner serialises access.
class ORVANTA_EXPORT KVDropCriteria : public ORVANTA_CMN::TestParameters {
public:
    static constexpr std::uint8_t DEFAULT_MAX_DETERMINATIONS = 3;
    static constexpr std::uint8_t DEFAULT_REQUIRED_DETERMINATIONS = 2;
    static constexpr double DEFAULT_MAX_PERCENT_DIFF = 0.35;
    static constexpr double DEFAULT_MAX_TIME = 0.2; // seconds
    static constexpr DropCriteriaMode DEFAULT_MODE = DCModeAnyDeterminations;
    static constexpr bool DEFAULT_USE_PERCENT_DIFF = true;
    static constexpr bool DEFAULT_USE_TIME = false;
    static constexpr bool DEFAULT_USE_EITHER = false;

    // The counts the evaluator can always finish with. Values that come from outside (a parameter
    // text, a saved tray, an instrument's reply) are held to these and to the three modes.
    static constexpr unsigned MIN_DETERMINATIONS = 1;
    static constexpr unsigned MAX_DETERMINATIONS = 20;
    static constexpr unsigned MAX_REQUIRED_DETERMINATIONS = 4;

    // False when the key is "Max Determinations", "Required Determinations" or "Drop Criteria Mode"
    // and the value is outside its range; true for any other key.
    static bool acceptsValue(const std::wstring& key, unsigned value);
    // Sets the parameter from a text; a value that acceptsValue refuses leaves the parameter as it
    // was, and the result is then false.
    static bool setCheckedValue(ORVANTA_CMN::IConfigParameter& parameter, const std::wstring& text);

    // The truth-value items of a set ("Use Percent Diff", "Use Time Diff", "Use Either").
    class ORVANTA_EXPORT DCBool : public ORVANTA_CMN::BoolDataItem {
    public:
        using BoolDataItem::BoolDataItem;
    };

    // The mode item of a set ("Drop Criteria Mode").
    class ORVANTA_EXPORT DCMode : public DCModeDataItem {
    public:
        using DCModeDataItem::DCModeDataItem;
    };

    KVDropCriteria();
    KVDropCriteria(const KVDropCriteria& other);
    KVDropCriteria& operator=(const KVDropCriteria& other);
    ~KVDropCriteria() override;

    // The setters write the stored value directly, without the items' text conversion.
    void maxDeterminations(unsigned char value);
    unsigned maxDeterminations() const;
    void requiredDeterminations(unsigned char value);
    unsigned char requiredDeterminations() const;
    void maxPercentDiff(double value);
    double maxPercentDiff() const;
    void maxTime(double seconds);
    double maxTime() const;
    void mode(DropCriteriaMode value);
    DropCriteriaMode mode() const;
    void usePercentDiff(bool value);
    bool usePercentDiff() const;
    void useTime(bool value);
    bool useTime() const;
    void useEither(bool value);
    bool useEither() const;

private:
    void Initialize();
    void SetDefaults() override;
    void AddBool(bool value, std::uint32_t id, unsigned nameId, unsigned descriptionId,
                 const std::wstring& key);
    void AddMode(DropCriteriaMode value, std::uint32_t id, unsigned nameId, unsigned descriptionId,
                 const std::wstring& key);
};

} // namespace KV_COMMON
