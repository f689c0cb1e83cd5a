#pragma once

// For the export plug-ins' tests: a module that keeps its reported errors and has no sheet, and a
// view that keeps the first cell of each row it is given, and a port manager that knows only how many
// watchers each port has.

#include "plugins/framework/CASCIIPortOutput.h"
#include "hvxports/IPortManager.h"
#include "viscocommon/CViscoException.h"

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace frameworktest {

template <class Module>
class ExportUnderTest : public Module {
public:
    using Module::Module;
    // What went to the error monitor: failures of queries and records, and of ports. Read it
    // directly once the worker is done, through reported() while it runs.
    std::vector<std::wstring> reasons;
    std::vector<std::wstring> reported() const {
        std::lock_guard lock(m_reasonsLock);
        return reasons;
    }

protected:
    void ReportException(CViscoException& error) override {
        std::lock_guard lock(m_reasonsLock);
        reasons.push_back(error.getInfo().reason);
    }
    void ReportError(const std::wstring& reason) override {
        std::lock_guard lock(m_reasonsLock);
        reasons.push_back(reason);
    }
    bool RunConfigurationSheet(CPortOutputConfig&) override { return false; }

private:
    mutable std::mutex m_reasonsLock;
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
