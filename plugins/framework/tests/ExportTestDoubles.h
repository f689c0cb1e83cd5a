#pragma once

// For the export plug-ins' tests: a module that keeps its reported errors and has no sheet, and a
// view that keeps the first cell of each row it is given, and a port manager that knows only how many
// watchers each port has.

#include "plugins/framework/CASCIIPortOutput.h"
#include "hvxports/IPortManager.h"
#include "viscocommon/CViscoException.h"

#include <map>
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

// Knows only how many watchers a port has.
class WatcherCounts : public HVXCMN::IPortManager {
public:
    void createPort(const std::wstring&, HVXCMN::HVXPortType) override {}
    HVXCMN::IPortTalker* openPort(const std::wstring&, HVXCMN::HVXPortType, HVXCMN::IPortWatcher&, unsigned) override {
        return nullptr;
    }
    void closeAllPorts() override {}
    std::vector<std::wstring> portNames(HVXCMN::HVXPortType) override { return {}; }
    void getPortState(const std::wstring&, std::wstring&) override {}
    unsigned getWatcherCount(const std::wstring& name) override { return watchers[name]; }
    bool isAddressAvailable(const std::wstring&, unsigned) override { return true; }
    void closePort(const std::wstring&) override {}
    void removePortWatcher(const std::wstring&, HVXCMN::IPortWatcher&) override {}
    bool setMaxWatchers(const std::wstring&, unsigned) override { return true; }
    void setPortState(const std::wstring&, const std::wstring&) override {}
    std::map<std::wstring, unsigned> watchers;
};

} // namespace frameworktest
