#pragma once

// The test analysis plug-in takes its behaviour from, and reports to, a record the test hands it.

#include <string>
#include <vector>

struct TestAnalysisControl {
    bool editAnswer = true;      // what the configuration editor answers
    bool hasConfigAction = true; // false: CreateConfigAction(0) throws InvalidException
    bool openViewFails = false;  // OpenView returns null
    std::wstring name;           // the name a new analysis has
    std::wstring refusedType;    // CreateAnalysis returns null for it
    int created = 0;
    int deleted = 0;
    int edits = 0;
    int refreshes = 0;
    std::vector<std::wstring> configurations; // every SetConfiguration
};

// Exported by the plug-in: installs the record (null removes it), which must stay valid meanwhile.
using SetTestAnalysisControlFunction = void(TestAnalysisControl* control);
constexpr const char kSetTestAnalysisControlExport[] = "appcoreTestSetAnalysisControl";
