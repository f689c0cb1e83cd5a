/*
 * Holds the archives, the archive manager and the database thread as file-local statics and hands
 * them out in two ways. The APPCORE accessors give references to the concrete classes, while the
 * extern "C" functions give pointers to base classes of the same objects, so both kinds of caller
 * share one state. The objects have static storage, so a caller must not delete what it gets.
 */
#include "appcore/database/ArchiveSingletons.h"

#include "appcore/database/CAnalysisArchive.h"
#include "appcore/database/CArchiveManager.h"
#include "appcore/database/CDaoThread.h"
#include "appcore/database/CErrorDatabase.h"
#include "appcore/database/CInstrumentArchive.h"
#include "appcore/database/CSampleDatabase.h"
#include "appcore/database/CUserDatabase.h"

namespace {

// Built in this order and destroyed in the reverse one: the thread goes first, while the archives
// and the directory it works with still exist.
CArchiveManager g_archiveManager;
CAnalysisArchive g_analysisArchive;
CErrorDatabase g_errorDatabase;
CInstrumentArchive g_instrumentArchive;
CSampleDatabase g_sampleDatabase;
CUserDatabase g_userDatabase;
CDaoThread g_databaseThread({&g_errorDatabase, &g_instrumentArchive, &g_analysisArchive, &g_sampleDatabase,
                             &g_userDatabase});

} // namespace

namespace APPCORE {

CDaoThread& databaseThread() {
    return g_databaseThread;
}

CArchiveManager& archiveManager() {
    return g_archiveManager;
}

CSampleDatabase& sampleDatabase() {
    return g_sampleDatabase;
}

CErrorDatabase& errorDatabase() {
    return g_errorDatabase;
}

CUserDatabase& userDatabase() {
    return g_userDatabase;
}

} // namespace APPCORE

extern "C" ArchiveManager* GetArchiveManager() {
    return &g_archiveManager;
}

extern "C" SampleArchive* GetSampleArchive() {
    return &g_sampleDatabase;
}

extern "C" ErrorArchive* GetErrorArchive() {
    return &g_errorDatabase;
}

extern "C" InstrumentArchive* GetInstrumentArchive() {
    return &g_instrumentArchive;
}

extern "C" AnalysisArchive* GetAnalysisArchive() {
    // AnalysisArchive is the second base of CAnalysisArchive, so this conversion may shift the
    // address; it needs the full class definition, not a forward declaration.
    return &g_analysisArchive;
}
