#pragma once

#include "framework/IArchive.h"
#include "kincore/KVTubeConstants.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincore/TlxCalSampleData.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <list>
#include <string>
#include <vector>

namespace KV_COMMON {

class TlxCalArchiveData;

// The tube calibrations of the TLX60 series, one "TLXCAL" record per tube and bath temperature in
// the application core's state storage, named "<instrument>-<tube>:<temperature>.<type>CAL".
// Calibrations stored under the older name "<group>:<address>-<tube>:<temperature>.<type>CAL" are
// still read, and move to the new name at their next store. One object serves one caller at a time.
//
// Record text: line 1 calibration date, 2 calibrated by, 3 bath temperature, 4 spare time, 5 the
// constants (C and E of each bulb), then one line per run. Lines end with U+000A; the fields of the
// constants and run lines each end with U+0011. Numbers are written under the classic locale.
class ORVANTA_EXPORT InterimTlxCalArchive : public ORVANTA_CMN::IArchive,
                                            public ORVANTA_CMN::IArchiveStringListProvider {
public:
    static std::wstring getArchiveType();

    InterimTlxCalArchive();
    InterimTlxCalArchive(const InterimTlxCalArchive& other);
    InterimTlxCalArchive& operator=(const InterimTlxCalArchive& other);
    ~InterimTlxCalArchive() override;

    // Calibrations are never deleted through the archive; does nothing.
    void deleteData(const std::wstring& key) override;
    std::wstring getType() const override;
    // Appends the calibration of the filter's identity (a TlxCalDataArchiveFilter, else std::bad_cast)
    // when one is stored. Storage failures other than a missing record reach the caller.
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;
    // Merges the record (a TlxCalArchiveData, else std::bad_cast) into the stored calibration of its
    // identity: its header and constants replace the stored ones, its runs replace the stored runs
    // of its identity's bulb and follow the runs of the other bulbs.
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override;
    // Appends the names (without ".<type>CAL") of the stored calibrations of the filter's instrument
    // type whose instrument, tube and temperature are those of the filter; an empty text or
    // any temperature matches every value of that field.
    void retrieveList(std::list<std::wstring>& names,
                      const ORVANTA_CMN::ArchiveFilterBase& filter) const override;

private:
    std::wstring FormNewIndex(const TlxCalDataArchiveFilter& identity) const;
    std::wstring FormOldIndex(const TlxCalDataArchiveFilter& identity) const;
    bool FindInstrumentID(const std::wstring& name, const TlxCalDataArchiveFilter& filter) const;
    bool FindTubeID(const std::wstring& name, const TlxCalDataArchiveFilter& filter) const;
    bool FindTemperature(const std::wstring& name, const TlxCalDataArchiveFilter& filter) const;
    void GetSubstates(const std::wstring& text, std::vector<std::wstring>& pieces, wchar_t separator) const;
    std::wstring CreateState(const TlxCalArchiveData& record, const TlxCalArchiveData* stored) const;
    void ParseStringToData(const std::wstring& text, TlxCalArchiveData& record) const;
    std::wstring SampleDataToString(const TlxCalSampleData& run, std::uint8_t tubeIndex) const;
    bool StringToSampleData(const std::wstring& line, TlxCalSampleData& run) const;
    std::wstring TubeConstantsToString(const std::vector<KVTubeConstants>& constants) const;
    std::vector<KVTubeConstants> StringToTubeConstants(const std::wstring& line) const;
    std::wstring TimeToString(const boost::posix_time::ptime& time) const;
    boost::posix_time::ptime StringToTime(const std::wstring& text) const;
    double StringToTemperature(const std::wstring& text) const;

    // The calibration last read was found under its older name; cleared by storeData.
    mutable bool m_oldNameFound = false;
};

} // namespace KV_COMMON
