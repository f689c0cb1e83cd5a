/*
 * Answers the AnalysisArchive calls with the record functions inherited from CStateArchive, which
 * work on a text by its id and type. The overloads taking an index fetch the analysis from the
 * analysis manager and pass it to the pointer overloads, which take the type from the analysis
 * itself or open the save dialog.
 */
#include "appcore/database/CAnalysisArchive.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/dialogs/CAnlysSave.h"

void CAnalysisArchive::deleteState(std::wstring id) {
    RemoveRecord(std::move(id));
}

void CAnalysisArchive::loadState(std::wstring id, std::wstring type, std::wstring& output) {
    asArchiveFailure([&] { ReadRecord(std::move(id), std::move(type), output); });
}

void CAnalysisArchive::loadConfiguration(std::wstring id, Analysis* analysis) {
    asArchiveFailure([&] {
        // Read into a local first: when ReadRecord throws, SetConfiguration is not reached and the
        // analysis keeps the configuration it had.
        std::wstring configuration;
        ReadRecord(std::move(id), analysis->GetType(), configuration);
        analysis->SetConfiguration(configuration);
    });
}

void CAnalysisArchive::loadConfiguration(std::wstring id, int analysisIndex) {
    // The lookup runs before the other overload enters asArchiveFailure, so an exception from it
    // reaches the caller unchanged.
    loadConfiguration(std::move(id), GetAnalysisManager()->getAnalysis(analysisIndex));
}

void CAnalysisArchive::listStates(std::vector<std::wstring>& output, std::wstring type) {
    ListRecords(output, std::move(type));
}

void CAnalysisArchive::saveConfigurationAs(Analysis* analysis) {
    CAnlysSave dialog(analysis, this);
    APPCORE::CoreResourceScope resources;
    dialog.DoModal();
}

void CAnalysisArchive::saveConfigurationAs(int analysisIndex) {
    asArchiveFailure([&] { saveConfigurationAs(GetAnalysisManager()->getAnalysis(analysisIndex)); });
}

void CAnalysisArchive::storeState(std::wstring id, std::wstring type, std::wstring state) {
    asArchiveFailure([&] { WriteRecord(std::move(id), std::move(type), std::move(state)); });
}

void CAnalysisArchive::saveConfiguration(std::wstring id, int analysisIndex) {
    asArchiveFailure([&] { saveConfiguration(std::move(id), GetAnalysisManager()->getAnalysis(analysisIndex)); });
}

void CAnalysisArchive::saveConfiguration(std::wstring id, Analysis* analysis) {
    WriteRecord(std::move(id), analysis->GetType(), analysis->GetConfiguration());
}

void CAnalysisArchive::ListRecords(std::vector<std::wstring>& output, std::wstring type) {
    // The qualified name picks the base version; unqualified, the call would come back to this
    // override and recurse without end.
    CStateArchive::ListRecords(output, std::move(type));
}
