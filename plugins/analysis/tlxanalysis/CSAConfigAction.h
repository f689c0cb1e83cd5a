#pragma once

// The sample-run report's configuration action: edit runs the report's configuration command;
// everything else does nothing.

#include "appcore/instruments/Action.h"

class TLXSampleAnalysis;

class CSAConfigAction : public Action {
public:
    explicit CSAConfigAction(TLXSampleAnalysis& analysis) : m_analysis(analysis) {}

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
    TLXSampleAnalysis& m_analysis;
};
