#pragma once

// The configuration action of a report or export module: edit runs the module's configuration
// command; everything else does nothing.

#include "appcore/instruments/Action.h"

#include <functional>
#include <string>

class ConfigAction : public Action {
public:
    // configure: the module's configuration command; true when the settings were taken.
    explicit ConfigAction(std::function<bool()> configure) : m_configure(std::move(configure)) {}

    void abort() override {}
    void begin(ActionWatcher*, std::wstring) override {}
    bool configured() override { return true; }
    bool disabled() override { return false; }
    bool edit() override { return m_configure(); }
    std::wstring getDescription() override { return {}; }
    std::wstring getName() override { return {}; }
    std::wstring getSampleID() override { return {}; }
    std::wstring getState() override { return {}; }
    void lock() override {}
    bool running() override { return false; }
    void setSampleID(std::wstring) override {}
    void setState(std::wstring) override {}
    int tube() override { return -1; }
    void unlock() override {}

private:
    std::function<bool()> m_configure;
};
