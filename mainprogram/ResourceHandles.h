#pragma once

// The main program's resource-handle stack: every load of a main-program string, menu, bitmap or
// dialog that can happen while an instrument module or plug-in has switched the GUI thread's resource
// module is bracketed by PushResourceHandle and PopResourceHandle. The calls nest. GUI thread.

// Saves the current resource module and makes the program's own module the current one.
void PushResourceHandle();
// Makes the module saved last the current one again; does nothing when none is saved.
void PopResourceHandle();
