#pragma once

// The output side of a port of the older port layer.

#include <string>

class PortTalker {
public:
    // Queues the text for the port's thread; false when the port cannot take output now.
    virtual bool SendText(std::wstring text) = 0;
    // Lets a half-duplex port send its next text before its turn-around time has passed.
    virtual void AllowOutput() = 0;

protected:
    ~PortTalker() = default;
};
