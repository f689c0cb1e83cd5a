#include "vicompare/CVIComparer.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/database/ArchiveManager.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/security/SecurityManager.h"
#include "forwarders/EntryPointForwarders.h"
#include "platform/database/DatabaseError.h"
#include "platform/system/Format.h"
#include "platform/system/Paths.h"
#include "vicompare/CGenConfigAction.h"
#include "vicompare/ViStrings.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <locale>

namespace VICOMPARE {

namespace {

// Managers (50) and service users (100) configure the matcher; technicians (10) do not.
constexpr int kTechnicianLevel = 10;
// The restore flags the matcher's settings record is loaded with: all of them.
constexpr int kRestoreAll = 15;

std::filesystem::path workingDatabase() {
    std::filesystem::path directory(GetArchiveManager()->getArchiveDirectory());
    if (directory.is_relative())
        directory = platform::paths::dataFolder() / directory;
    return directory / "samples.mdb";
}

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

ArchiveException archiveFailure(unsigned stringId, const std::wstring& cause) {
    ExceptionInfo info;
    info.reason = platform::format::formatW(std::locale::classic(), moduleString(stringId), cause);
    info.instrumentType = CVIComparer::kType;
    return ArchiveException(info);
}

} // namespace

ViComparerServices ViComparerServices::production() {
    ViComparerServices services;
    services.store = [] { return std::make_unique<ViSampleStore>(workingDatabase()); };
    services.mayWrite = [] { return GetArchiveManager()->mayChangeDatabase(); };
    services.restore = [](ViscometerInstrument& instrument) {
        try {
            GetInstrumentArchive()->loadSettings(CVIComparer::kRecordId, &instrument, kRestoreAll);
            return true;
        } catch (const ArchiveException& failure) {
            if (failure.recordNotFound())
                return false;
            throw;
        }
    };
    services.save = [](ViscometerInstrument& instrument) {
        GetInstrumentArchive()->saveSettings(CVIComparer::kRecordId, &instrument);
    };
    services.userLevel = [] { return GetSecurityManager()->getUserLevel(); };
    services.report = [](CViscoException& error) { GetInstrumentManager()->reportError(&error); };
    return services;
}

CVIComparer::CVIComparer(ViComparerServices services, bool startWorker)
    : m_services(std::move(services)), m_displayName(moduleString(kDisplayNameString)) {
    // No stored record: no domain, invalid results allowed. A record that could not be read is read
    // again by the worker, every kSettingsRetry, and before each run.
    {
        std::lock_guard read(m_readLock);
        readStoredSettings();
    }
    if (!startWorker)
        return;
    try {
        m_worker = std::thread([this] { workerMain(); });
    } catch (const std::system_error&) {
        // Without a worker the instrument simply never matches.
    }
}

CVIComparer::~CVIComparer() {
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = true;
    }
    m_stopChanged.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // The defaults kept while the record could not be read are not saved over it.
    if (m_settingsUnread)
        return;
    try {
        m_services.save(*this);
    } catch (const std::exception&) {
        // Saved on every OK of the configuration view already.
    }
}

void CVIComparer::report(CViscoException& error) {
    try {
        m_services.report(error);
    } catch (const std::exception&) {
        // Without the core there is nobody to tell.
    }
}

bool CVIComparer::readStoredSettings() {
    std::wstring cause;
    try {
        if (!m_services.restore(*this)) {
            // The record is gone (or never was): a new matcher after all.
            std::lock_guard lock(m_lock);
            m_settings = ViSettings();
        }
        m_settingsUnread = false;
        return true;
    } catch (const CViscoException& failure) {
        cause = failure.getInfo().reason;
    } catch (const std::exception& failure) {
        cause = widen(failure.what());
    }
    // Said once, not at every retry.
    if (!m_settingsUnread.exchange(true)) {
        ArchiveException unread = archiveFailure(kSettingsUnreadString, cause);
        report(unread);
    }
    return false;
}

bool CVIComparer::settingsRead() {
    std::lock_guard read(m_readLock);
    if (!m_settingsUnread)
        return true;
    if (!readStoredSettings())
        return false;
    ExceptionInfo info;
    info.reason = moduleString(kSettingsReadString);
    info.instrumentType = kType;
    CViscoException readAtLast(info);
    report(readAtLast);
    return true;
}

void CVIComparer::workerMain() {
    std::unique_lock stop(m_stopLock);
    for (;;) {
        // The interval counts from the end of the previous run; a record that could not be read is
        // tried again sooner.
        const std::chrono::milliseconds interval = m_settingsUnread ? kSettingsRetry : kRunInterval;
        if (m_stopChanged.wait_for(stop, interval, [this] { return m_stopping; }))
            return;
        stop.unlock();
        try {
            runMatching();
        } catch (const std::exception&) {
            // runMatching reports what it meets; nothing else may end the worker.
        }
        stop.lock();
    }
}

ViSettings CVIComparer::settings() const {
    std::lock_guard lock(m_lock);
    return m_settings;
}

void CVIComparer::applySettings(const ViSettings& settings) {
    if (m_settingsUnread)
        throw archiveFailure(kSettingsNotSavedString, moduleString(kStoredSettingsUnreadString));
    {
        std::lock_guard lock(m_lock);
        m_settings = settings;
    }
    bool mayWrite = false;
    try {
        mayWrite = m_services.mayWrite();
    } catch (const std::exception&) {
        // Asked of the core; without it the store below says why.
        mayWrite = true;
    }
    if (!mayWrite)
        throw archiveFailure(kSettingsNotSavedString, moduleString(kDatabaseNotChangedString));
    try {
        m_services.save(*this);
    } catch (const CViscoException& error) {
        throw archiveFailure(kSettingsNotSavedString, error.getInfo().reason);
    } catch (const std::exception& error) {
        throw archiveFailure(kSettingsNotSavedString, widen(error.what()));
    }
}

int CVIComparer::runMatching() {
    // Nothing is paired by the defaults kept in place of settings that could not be read.
    if (!settingsRead())
        return 0;
    std::lock_guard lock(m_lock);
    std::unique_ptr<ViSampleStore> store;
    try {
        // The marks are written on connections of the matcher's own: only while the program holds
        // the file. The rows stay unpaired meanwhile, for a later run.
        if (!m_services.mayWrite())
            return 0;
        store = m_services.store();
    } catch (const std::exception&) {
        return 0; // no database directory to work in: nothing to match this time
    }
    int stored = 0;
    try {
        for (const ViDomain& domain : m_settings.domains)
            stored += matchDomain(*store, domain);
    } catch (const platform::database::DatabaseError& error) {
        // The next run tries again.
        ArchiveException failure = archiveFailure(kPairNotStoredString, widen(error.what()));
        report(failure);
    }
    return stored;
}

int CVIComparer::matchDomain(ViSampleStore& store, const ViDomain& domain) {
    const auto rowsOf = [&store](const std::wstring& list) {
        try {
            return store.unpairedRows(tubeNames(list));
        } catch (const platform::database::DatabaseError&) {
            return std::vector<ViRow>(); // that side pairs nothing this run
        }
    };
    std::vector<ViRow> low = rowsOf(domain.low);
    std::vector<ViRow> high = rowsOf(domain.high);
    int stored = 0;
    for (const ViPair& pair : matchRows(low, high, m_settings.allowInvalid)) {
        // Each pair on its own: pairs stored before a failure stay stored.
        store.storePair(low[pair.low], high[pair.high], OleDateTime::now());
        ++stored;
    }
    return stored;
}

std::vector<std::wstring> CVIComparer::knownTubes() {
    return m_services.store()->tubes();
}

std::wstring CVIComparer::saveTray() {
    std::lock_guard lock(m_lock);
    return settingsText(m_settings);
}

void CVIComparer::loadTray(int, std::wstring text) {
    std::lock_guard lock(m_lock);
    m_settings = parseSettingsText(text);
}

void CVIComparer::executeTray(int, TrayWatcher*) {
    throw InvalidException();
}

Action* CVIComparer::createActionByName(std::wstring name) {
    if (name != CGenConfigAction::kName)
        throw InvalidException();
    return new CGenConfigAction(*this); // the caller deletes it
}

Action* CVIComparer::createAction(int id) {
    if (id != 0)
        throw InvalidException();
    return new CGenConfigAction(*this);
}

Action* CVIComparer::createConfigAction(int index) {
    if (index != 0 || m_services.userLevel() <= kTechnicianLevel)
        throw InvalidException();
    return new CGenConfigAction(*this);
}

Action* CVIComparer::createSampleAction(int) {
    throw InvalidException();
}

Action* CVIComparer::createServiceAction(int) {
    throw InvalidException();
}

void* CVIComparer::getTrayRecord(int) {
    throw InvalidException();
}

std::wstring CVIComparer::getTrayName(int) {
    throw InvalidException();
}

} // namespace VICOMPARE
