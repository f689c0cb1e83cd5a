#pragma once

// The analysis archive: the State table as the analysis plug-ins use it, for their saved
// configurations (ID "<name>.<analysis type>"). Failures throw ArchiveException (a load of a record
// that is not there: ArchiveException::recordNotFound, unlike one that could not be read). Handed out by
// GetAnalysisArchive; lives until the process ends.

#include "platform/system/Export.h"

#include <string>
#include <vector>

class Analysis;

class ORVANTA_EXPORT AnalysisArchive {
public:
    virtual void deleteState(std::wstring id) = 0;
    virtual void loadState(std::wstring id, std::wstring type, std::wstring& output) = 0;
    virtual void loadConfiguration(std::wstring id, Analysis* analysis) = 0;
    virtual void loadConfiguration(std::wstring id, int analysisIndex) = 0;
    virtual void listStates(std::vector<std::wstring>& output, std::wstring type) = 0;
    virtual void saveConfigurationAs(Analysis* analysis) = 0;
    virtual void saveConfigurationAs(int analysisIndex) = 0;
    virtual void storeState(std::wstring id, std::wstring type, std::wstring state) = 0;
    virtual void saveConfiguration(std::wstring id, int analysisIndex) = 0;
    virtual void saveConfiguration(std::wstring id, Analysis* analysis) = 0;
    virtual ~AnalysisArchive() = default;
};

extern "C" ORVANTA_EXPORT AnalysisArchive* GetAnalysisArchive();
