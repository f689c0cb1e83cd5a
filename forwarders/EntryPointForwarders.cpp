/*
 * Turns each exported entry point into a lookup followed by a call: the export's name goes to
 * FindCoreEntryPoint, the address found is cast to the function type given, and the result of the
 * call is handed back. The string and the cast are not checked against the core, so both must
 * match the declaration in appcore/common/EntryPoints.h. A wrong name ends in an exception, a
 * wrong type in undefined behaviour.
 */
#include "forwarders/EntryPointForwarders.h"

#include "platform/system/Modules.h"
#include "viscocommon/InvalidException.h"

namespace mod = platform::modules;

void* FindCoreEntryPoint(const char* name) {
    // The core is taken from the program's folder by absolute path only: a relative folder would let
    // the loader search for it.
    if (!mod::moduleFolder().is_absolute())
        throw InvalidException();
    // Each call loads the core again, so every successful lookup adds one more reference.
    const mod::Module core = mod::load(APPCORE::kLibraryName);
    if (!core)
        throw InvalidException();
    void* entryPoint = mod::symbol(core, name);
    if (!entryPoint) {
        // Gives back the reference just taken; a core that someone else holds stays loaded.
        mod::free(core);
        throw InvalidException();
    }
    return entryPoint; // the reference stays: the core's objects live as long as the process
}

extern "C" {

InstrumentManager* GetInstrumentManager() {
    return FindCoreEntryPointAs<InstrumentManager*()>("GetInstrumentManager")();
}

AnalysisManager* GetAnalysisManager() {
    return FindCoreEntryPointAs<AnalysisManager*()>("GetAnalysisManager")();
}

ArchiveManager* GetArchiveManager() {
    return FindCoreEntryPointAs<ArchiveManager*()>("GetArchiveManager")();
}

PortManager* GetPortManager() {
    return FindCoreEntryPointAs<PortManager*()>("GetPortManager")();
}

SecurityManager* GetSecurityManager() {
    return FindCoreEntryPointAs<SecurityManager*()>("GetSecurityManager")();
}

SampleArchive* GetSampleArchive() {
    return FindCoreEntryPointAs<SampleArchive*()>("GetSampleArchive")();
}

ErrorArchive* GetErrorArchive() {
    return FindCoreEntryPointAs<ErrorArchive*()>("GetErrorArchive")();
}

InstrumentArchive* GetInstrumentArchive() {
    return FindCoreEntryPointAs<InstrumentArchive*()>("GetInstrumentArchive")();
}

AnalysisArchive* GetAnalysisArchive() {
    return FindCoreEntryPointAs<AnalysisArchive*()>("GetAnalysisArchive")();
}

long ExecutePerformCreation(UserInterfaceClient* client) {
    return FindCoreEntryPointAs<long(UserInterfaceClient*)>("ExecutePerformCreation")(client);
}

long ExecuteLoadResources(UserInterfaceClient* client) {
    return FindCoreEntryPointAs<long(UserInterfaceClient*)>("ExecuteLoadResources")(client);
}

} // extern "C"
