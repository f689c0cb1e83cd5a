#pragma once

// For the export plug-ins' tests: a module that keeps its reported errors and has no sheet, and a
// view that keeps the first cell of each row it is given.

#include "plugins/framework/CASCIIPortOutput.h"
#include "viscocommon/CViscoException.h"

#include <string>
#include <variant>
#include <vector>

namespace frameworktest {

template <class Module>
class ExportUnderTest : public Module {
public:
    using Module::Module;
    std::vector<std::wstring> reasons;

protected:
    void ReportException(CViscoException& error) override { reasons.push_back(error.getInfo().reason); }
    bool RunConfigurationSheet(CPortOutputConfig&) override { return false; }
};

class RowKeys : public AnalysisClient {
public:
    void RebuildTable() override {}
    void AddRows(const ArrayOfDataTypeInfo& cells, const OleDateTime&, const TimeWindow&) override {
        keys.push_back(std::get<std::wstring>(cells.at(0)->value));
    }
    std::vector<std::wstring> keys;
};

} // namespace frameworktest
