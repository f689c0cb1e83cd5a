#pragma once

#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/CStateArchive.h"

// The analysis archive over the shared State table implementation. A configuration is stored
// under the analysis's type (Analysis::GetType) with its text (Analysis::GetConfiguration).
class CAnalysisArchive final : public CStateArchive, public AnalysisArchive {
public:
    void deleteState(std::wstring id) override;
    void loadState(std::wstring id, std::wstring type, std::wstring& output) override;
    void loadConfiguration(std::wstring id, Analysis* analysis) override;
    // An index that holds no open analysis raises the analysis manager's InvalidException as it is.
    void loadConfiguration(std::wstring id, int analysisIndex) override;
    void listStates(std::vector<std::wstring>& output, std::wstring type) override;
    void saveConfigurationAs(Analysis* analysis) override;
    void saveConfigurationAs(int analysisIndex) override;
    void storeState(std::wstring id, std::wstring type, std::wstring state) override;
    void saveConfiguration(std::wstring id, int analysisIndex) override;
    void saveConfiguration(std::wstring id, Analysis* analysis) override;

    void ListRecords(std::vector<std::wstring>& output, std::wstring type) override;
};
