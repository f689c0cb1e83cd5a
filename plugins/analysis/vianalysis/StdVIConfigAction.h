#pragma once

// The configuration command of the VI report: edit runs the report's configuration; everything
// else does nothing.

#include "appcore/instruments/Action.h"

class CStdVIAnalysis;

class StdVIConfigAction : public Action {
public:
    explicit StdVIConfigAction(CStdVIAnalysis& analysis) : m_analysis(analysis) {}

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

private:
    CStdVIAnalysis& m_analysis;
};
