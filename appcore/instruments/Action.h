#pragma once

// An action of the older action model: a configuration, service or sample step of an instrument, or
// a plug-in's configuration. The factory that returns one hands it to the caller, who deletes it
// through the virtual destructor. The operations are declared in alphabetical order; the order is
// shared by separately built modules and must not change.

#include <string>

class ActionWatcher;

class Action {
public:
    virtual void abort() = 0;
    // Starts the action; its end is reported through ActionWatcher::actionFinished.
    virtual void begin(ActionWatcher* watcher, std::wstring context) = 0;
    virtual bool configured() = 0;
    virtual bool disabled() = 0;
    // Shows the action's settings to the user; false when cancelled. GUI thread.
    virtual bool edit() = 0;
    virtual std::wstring getDescription() = 0; // menu text
    virtual std::wstring getName() = 0;
    virtual std::wstring getSampleID() = 0;
    virtual std::wstring getState() = 0;
    virtual void lock() = 0;
    virtual bool running() = 0;
    virtual void setSampleID(std::wstring sampleID) = 0;
    virtual void setState(std::wstring state) = 0;
    virtual int tube() { return -1; }
    virtual void unlock() = 0;
    virtual ~Action() = default;
};
