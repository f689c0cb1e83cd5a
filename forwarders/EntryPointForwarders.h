#pragma once

// The application core's entry points as the modules and programs that do not link the core reach it. This
// library defines the eleven exports declared in appcore/common/EntryPoints.h as forwarders: each call loads
// the core (kLibraryName, appcore.so in the program's folder, by absolute path, never through a
// library search path), looks up the core's export of the same name and calls it, so that every
// library and module of the process reaches the one core. A successful call keeps its reference, so the
// core stays loaded for the life of the process; nothing is cached between calls. A missing core or
// export throws InvalidException with a default record; what the core throws passes unchanged.
// Any thread.
//
// Linking the library brings all eleven exports into the program or module, whether it calls them
// or not. The application core itself must never link it.

#include "appcore/common/EntryPoints.h"

// The core's export of that name, with a reference to the core kept for the process; throws
// InvalidException when the core cannot be loaded or has no such export (then no reference is kept).
void* FindCoreEntryPoint(const char* name);

template <class Function> Function* FindCoreEntryPointAs(const char* name) {
    return reinterpret_cast<Function*>(FindCoreEntryPoint(name));
}
