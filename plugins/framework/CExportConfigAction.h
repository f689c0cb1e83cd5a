#pragma once

// The configuration action of an export module: edit runs the module's configuration; everything
// else does nothing.

#include "appcore/instruments/Action.h"

class CASCIIPortOutput;

class CExportConfigAction : public Action {
public:
    explicit CExportConfigAction(CASCIIPortOutput& module) : m_module(module) {}

    void abort() override {}
    void begin(ActionWatcher*, std::wstring) override {}
    bool configured() override { return true; }
    bool disabled() override { return false; }
    bool edit() override;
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
    // Editing the settings is no task with steps: there is never progress to report.
    virtual int getProgress() { return 0; }

private:
    CASCIIPortOutput& m_module;
};
