// The instrument's text record: type, name, settings line, both trays' positions (name and state
// lines under the headings "Tray 0" and "Tray 1"), then the levels of the configuration and service
// security tables, each line ended by a line feed. Numbers are written by the record's locale-free
// conversions.

#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "viscocommon/InvalidException.h"

#include <cwchar>

namespace LX_41 {

namespace {

constexpr int kMinimumLines = 5, kFixedLines = 5; // type, name, settings and the two headings

std::wstring Heading(int tray) { return L"Tray " + std::to_wstring(tray); }

// A state line must stay one line.
std::wstring OneLine(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r')
            c = L' ';
    return text;
}

bool IsLevel(long level) {
    return level == CTrayViscometer::kTechnician || level == CTrayViscometer::kManager ||
           level == CTrayViscometer::kService;
}

} // namespace

std::wstring CTrayViscometer::saveTray() {
    std::wstring text = getType() + L'\n' + OneLine(getName()) + L'\n' + Data().ToText() + L'\n';
    for (int tray = 0; tray < kSides; ++tray) {
        text += Heading(tray) + L'\n';
        TrayOfSampleActions& actions = m_trays[std::size_t(tray)];
        std::lock_guard lock(actions.Lock());
        for (int i = 0; i < actions.GetSize(); ++i)
            text += actions.GetAt(i)->getName() + L'\n' + OneLine(actions.GetAt(i)->getState()) + L'\n';
    }
    for (CActionSecuritiesArray* table : {&m_configSecurity, &m_serviceSecurity})
        for (const CActionSecurity& entry : table->Entries())
            text += std::to_wstring(entry.level) + L'\n';
    return text;
}

void CTrayViscometer::loadTray(int what, std::wstring text) {
    // Every complete line counts, however many positions the trays have.
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));

    if (int(lines.size()) >= kMinimumLines && lines[0] == getType()) {
        Data().FromText(lines[2], what);
        int positions = 0;
        {
            std::lock_guard lock(Data());
            positions = Data().samplesPerTray;
        }
        if (what & ViscometerData::kRestoreSamples) {
            ViscometerGroup* group = Group();
            if (group) {
                for (int i = 0; i < group->getMaxTrayCount(); ++i)
                    if (group->getInstrumentForTray(i) == this && trayAvailableToAbort(i % getTrayCount()))
                        abortTray(i);
            } else {
                for (int tray = 0; tray < kSides; ++tray)
                    if (trayAvailableToAbort(tray))
                        abortTray(tray);
            }
            std::vector<std::unique_ptr<Action>> old;
            {
                std::scoped_lock trays(m_trays[0].Lock(), m_trays[1].Lock());
                std::size_t line = 3;
                for (int tray = 0; tray < kSides; ++tray) {
                    for (auto& action : EmptyTray(tray, positions))
                        old.push_back(std::move(action));
                    while (line < lines.size() && lines[line] != Heading(tray))
                        ++line;
                    if (line >= lines.size())
                        continue; // no heading: the tray keeps its placeholders
                    ++line;
                    for (int k = 0; k < positions && line < lines.size() && lines[line] != Heading(tray + 1);
                         ++k, line += 2) {
                        std::unique_ptr<Action> action;
                        try {
                            action.reset(createActionByName(lines[line]));
                        } catch (const InvalidException&) {
                            action.reset(createAction(kNullActionId));
                        }
                        action->setState(line + 1 < lines.size() ? lines[line + 1] : std::wstring());
                        old.push_back(m_trays[std::size_t(tray)].Replace(k, std::move(action)));
                    }
                }
            }
        }
        const std::size_t config = m_configSecurity.Size(), service = m_serviceSecurity.Size();
        if (lines.size() == std::size_t(4 * positions + kFixedLines) + config + service) {
            auto levels = [&](std::size_t first, std::size_t count, const CActionSecuritiesArray& table) {
                std::vector<int> values;
                const auto current = table.Entries();
                for (std::size_t i = 0; i < count; ++i) {
                    // A level that is none of the three keeps the current one: a damaged record must
                    // not open an action to everyone.
                    const long level = std::wcstol(lines[first + i].c_str(), nullptr, 10);
                    values.push_back(IsLevel(level) ? int(level) : current[i].level);
                }
                return values;
            };
            const std::size_t first = lines.size() - config - service;
            m_serviceSecurity.SetLevels(levels(first + config, service, m_serviceSecurity));
            m_configSecurity.SetLevels(levels(first, config, m_configSecurity));
        }
    }
    Services().notifyMonitors();
}

} // namespace LX_41
