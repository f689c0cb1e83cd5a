#pragma once

// The State table in memory for tests of the solvent blanks: names in the order of their IDs, and
// IDs that make every operation on them fail as a database failure would.

#include "appcore/database/IStateStorage.h"
#include "utilities/HVXException.h"

#include <boost/throw_exception.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace MINI_LX::test {

class MemoryStates : public APPCORE::IStateStorage {
public:
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> rows; // ID -> type, value
    std::set<std::wstring> failing;
    bool listFails = false;

    void deleteState(const std::wstring& id) override {
        check(id);
        rows.erase(id);
    }
    void retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const override {
        if (listFails)
            fail(false);
        const std::wstring ending = L"." + type;
        for (const auto& [id, row] : rows) {
            if (id.size() > ending.size() && id.ends_with(ending))
                output.push_back(id.substr(0, id.size() - ending.size()));
        }
    }
    void retrieveState(const std::wstring& id, const std::wstring& type, std::wstring& output) const override {
        check(id);
        const auto row = rows.find(id);
        if (row == rows.end() || row->second.first != type || row->second.second.empty())
            fail(true);
        output = row->second.second;
    }
    void storeState(const std::wstring& id, const std::wstring& type, const std::wstring& state) override {
        check(id);
        rows[id] = {type, state};
    }

private:
    void check(const std::wstring& id) const {
        if (failing.count(id))
            fail(false);
    }
    [[noreturn]] static void fail(bool notFound) {
        BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException("archive") << APPCORE::tagStateNotFound(notFound));
    }
};

} // namespace MINI_LX::test
