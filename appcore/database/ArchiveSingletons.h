#pragma once

// The process-wide archive objects and the database thread, built when the library loads and
// destroyed at process exit, the thread first (it writes the errors still queued before it ends).

class CDaoThread;
class CUserDatabase;

namespace APPCORE {

CDaoThread& databaseThread();
// The Users table, for the security manager.
CUserDatabase& userDatabase();

} // namespace APPCORE
