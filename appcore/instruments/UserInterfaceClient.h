#pragma once

// An object whose windows must be created and whose resources must be loaded on the GUI thread.
// Clients do not call these themselves from a worker thread: they hand themselves to
// ExecutePerformCreation or ExecuteLoadResources, which run the operation on the GUI thread.

class UserInterfaceClient {
public:
    virtual long performCreation() = 0;
    virtual long loadResources() = 0;

protected:
    ~UserInterfaceClient() = default;
};
