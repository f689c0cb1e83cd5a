#pragma once

// A receiver of a port's input (older port layer). Called on the port's own thread, with no lock of
// the port held.

#include <string>

class PortWatcher {
public:
    virtual void OnPortInput(std::wstring text) = 0;

protected:
    ~PortWatcher() = default;
};
