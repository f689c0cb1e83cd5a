#pragma once

// Receiver of the legacy instrument driver's status changes.

class InstrStatusClient {
public:
    virtual void statusChanged() = 0;

protected:
    ~InstrStatusClient() = default;
};
