#pragma once

// Observer of the analysis manager: the set of open analyses, or a name, changed. Called on the
// thread that made the change. Not owned by the manager.

class AnalysisListMonitor {
public:
    virtual void onAnalysisListChanged() = 0;
    virtual ~AnalysisListMonitor() = default;
};
