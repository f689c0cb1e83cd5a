/*
 * Names a group's trays in two passes. The first asks each tray's instrument for the tray's name
 * and numbers the instruments in the order they first appear. The second runs only when two names
 * are equal and there are at least two instruments, and puts the instrument's name or number
 * before every name.
 */
#include "appcore/instruments/TrayTitles.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/system/Format.h"
#include "viscocommon/CViscoException.h"

#include <algorithm>
#include <locale>
#include <set>

namespace APPCORE {

namespace {

constexpr unsigned kQualifiedTrayString = 514; // "%s: %s", the instrument and the tray's name

} // namespace

std::vector<std::wstring> trayTitles(ViscometerGroup& group, int trayCount) {
    std::vector<std::wstring> titles(std::size_t(std::max(0, trayCount)));
    std::vector<int> places(titles.size(), 0);
    std::vector<ViscometerInstrument*> instruments;
    for (int tray = 0; tray < trayCount; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        try {
            instrument = group.getInstrumentForTray(tray);
        } catch (const CViscoException&) {
            instrument = nullptr;
        }
        const int count = instrument ? instrument->getTrayCount() : 0;
        if (count <= 0)
            continue;
        auto known = std::find(instruments.begin(), instruments.end(), instrument);
        if (known == instruments.end())
            known = instruments.insert(instruments.end(), instrument);
        // Counted from 1; 0 stays for a tray without a title, which the last loop skips before it
        // subtracts 1.
        places[std::size_t(tray)] = int(known - instruments.begin()) + 1;
        // Turns the group's tray number into the instrument's own: with two instruments of two
        // trays each, group tray 3 is tray 3 % 2 = 1 of the second. If its name is empty, the
        // title is the group number from 1, here "4".
        std::wstring name = instrument->getTrayName(tray % count);
        titles[std::size_t(tray)] = name.empty() ? std::to_wstring(tray + 1) : std::move(name);
    }
    std::set<std::wstring> seen;
    bool repeated = false;
    for (const std::wstring& title : titles)
        repeated = (!title.empty() && !seen.insert(title).second) || repeated;
    // A repeat within a single instrument stays, as one prefix on both names would not tell them
    // apart.
    if (!repeated || instruments.size() < 2)
        return titles;
    // A tab and the instrument's button then read alike.
    std::vector<std::wstring> qualifiers;
    std::set<std::wstring> names;
    for (ViscometerInstrument* instrument : instruments) {
        std::wstring name = instrument->getName();
        // One empty or shared name drops the names of all, so names and numbers never mix: two
        // instruments both named "A" become "1" and "2", giving "2: Left Tube".
        if (name.empty() || !names.insert(name).second) {
            qualifiers.clear();
            break;
        }
        qualifiers.push_back(std::move(name));
    }
    if (qualifiers.empty()) {
        for (std::size_t place = 1; place <= instruments.size(); ++place)
            qualifiers.push_back(std::to_wstring(place));
    }
    const std::wstring pattern = LoadCoreString(kQualifiedTrayString);
    for (std::size_t tray = 0; tray < titles.size(); ++tray)
        if (!titles[tray].empty())
            titles[tray] = platform::format::formatW(std::locale::classic(), pattern,
                                                     qualifiers[std::size_t(places[tray] - 1)], titles[tray]);
    return titles;
}

} // namespace APPCORE

extern "C" void GroupTrayTitles(ViscometerGroup& group, int trayCount, std::vector<std::wstring>* titles) {
    *titles = APPCORE::trayTitles(group, trayCount);
}
