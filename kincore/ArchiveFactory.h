#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace KV_COMMON {

// Hands out the archives of the kinematic libraries by archive type: "TlxCalArchive",
// "MethodNameArchive", "KVArchive", "SampleTrayArchive" and "SampleTrayNameArchive". Whether
// archives exist at all, and whether the working archives or the database variants are handed out,
// is read from the registry once, when the library is loaded; a change takes effect at the next
// start. The flags are only read afterwards, so any thread may ask.
class ORVANTA_EXPORT ArchiveFactory {
public:
    ArchiveFactory& operator=(const ArchiveFactory&) { return *this; }

    // A new archive owned by the caller alone; empty for an unknown type (exact, case-sensitive
    // comparison) or while archives are switched off.
    static std::shared_ptr<ORVANTA_CMN::IArchive> getArchive(const std::wstring& type);

    // "UseDatabase" under SOFTWARE\HalvexInstrument is not 0.
    static bool m_databaseExists;
    // "Interim_DB" under SOFTWARE\HalvexInstrument\ORVANTA\2.0 is not 0.
    static bool m_useInterimArchive;

private:
    static bool DatabaseExists();
    static bool UseInterimArchive();
    static std::shared_ptr<ORVANTA_CMN::IArchive> GetTlxCalArchive();
    static std::shared_ptr<ORVANTA_CMN::IArchive> GetKVArchive();
    static std::shared_ptr<ORVANTA_CMN::IArchive> GetMethodNameArchive();
    static std::shared_ptr<ORVANTA_CMN::IArchive> GetSampleTrayArchive();
    static std::shared_ptr<ORVANTA_CMN::IArchive> GetSampleTrayNameArchive();
};

} // namespace KV_COMMON
