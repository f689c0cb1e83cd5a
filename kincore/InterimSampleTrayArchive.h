#pragma once

#include "framework/IAction.h"
#include "framework/IArchive.h"
#include "framework/IConfigurable.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

class SampleTrayDataArchiveFilter;

// Saved tray set-ups, one "SampleTrayData" record per set-up in the application core's state
// storage, named "<set-up>:<tube>:<instrument type>.SampleTrayData". Each test action is one line:
// U+000B, the method's internal name, ",", the action's identifier, U+000B, then "[<key>]<value>" for
// each of its parameters, ended by U+000A. Loading re-creates the actions through the filter's
// factory. Identifiers and values holding a separator are escaped (see StoredTextEscape.h); the test
// actions read the escaped values back. The archive holds no state.
class ORVANTA_EXPORT InterimSampleTrayArchive : public ORVANTA_CMN::IArchive {
public:
    // One saved line, as read.
    struct SampleActionData {
        std::wstring methodName;
        std::wstring id;
        std::wstring parameters;
    };

    static std::wstring getArchiveType();

    InterimSampleTrayArchive();
    InterimSampleTrayArchive(const InterimSampleTrayArchive& other);
    InterimSampleTrayArchive& operator=(const InterimSampleTrayArchive& other);
    ~InterimSampleTrayArchive() override;

    // Removes the record of that full name ("<set-up>:<tube>:<type>.SampleTrayData"); a missing one
    // is no failure.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends the set-up the filter (a SampleTrayDataArchiveFilter, else std::bad_cast) names, when
    // one is saved; a saved method the bath no longer offers loads as an empty action pointer.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Saves a SampleTrayArchiveData (else std::bad_cast) under its identity's name. Empty action
    // pointers are skipped; a set-up without actions writes nothing.
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;

private:
    std::wstring FormIndex(const ORVANTA_CMN::ArchiveFilterBase& filter) const;
    std::wstring GetActionInformation(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const;
    std::wstring
    RetrieveActionParameters(const std::shared_ptr<ORVANTA_CMN::IConfigurable>& configurable) const;
    std::vector<SampleActionData> ParseStateString(const std::wstring& text) const;
    std::shared_ptr<ORVANTA_CMN::IAction> CreateTestAction(const SampleActionData& line,
                                                           const SampleTrayDataArchiveFilter& filter) const;
};

} // namespace KV_COMMON
