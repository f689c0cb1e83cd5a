#pragma once

// The process-wide archive objects and the database thread, built when the library loads and
// destroyed at process exit, the thread first (it writes the errors still queued before it ends).

class CArchiveManager;
class CDaoThread;
class CErrorDatabase;
class CSampleDatabase;
class CUserDatabase;

namespace APPCORE {

CDaoThread& databaseThread();
CArchiveManager& archiveManager();
CSampleDatabase& sampleDatabase();
CErrorDatabase& errorDatabase();
// The Users table, for the security manager.
CUserDatabase& userDatabase();

} // namespace APPCORE
