#pragma once

#include "framework/IArchive.h"
#include "platform/system/Export.h"

#include <atomic>
#include <memory>
#include <string>

namespace KV_COMMON {

// Hands out the archives of the kinematic libraries by archive type: "TlxCalArchive",
// "MethodNameArchive", "KVArchive", "SampleTrayArchive" and "SampleTrayNameArchive". Whether
// archives exist at all, and whether the working archives or the database variants are handed out,
// is read from the registry once per process, when first asked; a change takes effect at the next
// start. Any thread may ask.
class ORVANTA_EXPORT ArchiveFactory {
public:
    // A registry value read when the flag is first asked for, not while the library loads: the data
    // folder that holds the registry is only settled in main (a test program points it at its own).
    // Setting it (a test) replaces what the registry says.
    class ORVANTA_EXPORT Flag {
    public:
        explicit constexpr Flag(bool (*read)()) : m_read(read) {}
        Flag(const Flag& other) : m_read(other.m_read), m_state(other.state()) {}
        Flag& operator=(const Flag&) = delete;
        Flag& operator=(bool value) {
            m_state = value ? State::Set : State::Clear;
            return *this;
        }
        operator bool() const { return state() == State::Set; }

    private:
        enum class State { Unread, Clear, Set };
        State state() const;

        bool (*const m_read)();
        mutable std::atomic<State> m_state{State::Unread};
    };

    ArchiveFactory& operator=(const ArchiveFactory&) { return *this; }

    // A new archive owned by the caller alone; empty for an unknown type (exact, case-sensitive
    // comparison) or while archives are switched off.
    static std::shared_ptr<ORVANTA_CMN::IArchive> getArchive(const std::wstring& type);

    // "UseDatabase" under SOFTWARE\HalvexInstrument is not 0.
    static Flag m_databaseExists;
    // "Interim_DB" under SOFTWARE\HalvexInstrument\ORVANTA\2.0 is not 0.
    static Flag m_useInterimArchive;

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
