// The MiniLX's instrument settings text: model, name, the record line, "Tray 0", each position's
// action name and state line, the simulation value, then the levels of the menu security tables,
// each line ended by a line feed. Numbers are written and read without the process locale.

#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "viscocommon/InvalidException.h"

#include <cwchar>

namespace MINI_LX {

namespace {

constexpr std::size_t kLineTable = 79;
const std::wstring kTrayHeading = L"Tray 0";

// A state line must stay one line.
std::wstring OneLine(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r')
            c = L' ';
    return text;
}

bool IsLevel(long level) { return level == 10 || level == 50 || level == 100; }

} // namespace

std::wstring CTrayViscometer::saveTray() {
    std::wstring text = getType() + L'\n' + OneLine(getName()) + L'\n' + Data().ToText() + L'\n';
    text += kTrayHeading + L'\n';
    {
        std::lock_guard lock(m_tray.Lock());
        for (int i = 0; i < m_tray.GetSize(); ++i)
            text += m_tray.GetAt(i)->getName() + L'\n' + OneLine(m_tray.GetAt(i)->getState()) + L'\n';
    }
    text += std::to_wstring(IsSimulated() ? 1 : 0) + L'\n';
    for (const LX_41::CActionSecuritiesArray* table : {&m_configSecurity, &m_serviceSecurity})
        for (const LX_41::CActionSecurity& entry : table->Entries())
            text += std::to_wstring(entry.level) + L'\n';
    return text;
}

void CTrayViscometer::loadTray(int what, std::wstring text) {
    // A whole text has this instrument's own line count: its actual tray size and menu tables (a
    // count assumed from the model flags alone misses the tray a firmware gives, and with it the
    // saved menu levels).
    const std::size_t config = m_configSecurity.Size(), service = m_serviceSecurity.Size();
    const std::size_t complete = 5 + 2 * std::size_t(TraySize()) + config + service;
    // Lines beyond the table are refused; a text of more lines is never complete.
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; lines.size() < kLineTable && lines.size() < complete &&
                                     (end = text.find(L'\n', start)) != std::wstring::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));

    if (lines.size() < 2 || lines[0] != getType()) {
        Services().notifyMonitors();
        return;
    }
    if (lines.size() > 2)
        Data().FromText(lines[2], what);
    if (what & 1) {
        if (trayAvailableToAbort(0))
            abortTray(0);
        const int positions = TraySize();
        std::vector<std::unique_ptr<Action>> old = EmptyTray(0);
        std::lock_guard lock(m_tray.Lock());
        std::size_t line = 3;
        const std::size_t last = std::min(lines.size(), std::size_t(3 + 2 * positions + 1));
        while (line < last && lines[line] != kTrayHeading)
            ++line;
        if (line < last) {
            ++line;
            for (int k = 0; k < positions && line < lines.size(); ++k, line += 2) {
                std::unique_ptr<Action> action;
                try {
                    action.reset(createActionByName(lines[line]));
                } catch (const InvalidException&) {
                    // A name this build does not know keeps the position empty.
                    action = CNullAction::Create();
                }
                action->setState(line + 1 < lines.size() ? lines[line + 1] : std::wstring());
                old.push_back(m_tray.Replace(k, std::move(action)));
            }
        }
    }
    if (lines.size() == complete) {
        const std::size_t first = complete - config - service;
        const long simulation = std::wcstol(lines[first - 1].c_str(), nullptr, 10);
        if (simulation == (IsSimulated() ? 1 : 0)) {
            auto levels = [&](std::size_t from, const LX_41::CActionSecuritiesArray& table) {
                std::vector<int> values;
                for (const LX_41::CActionSecurity& entry : table.Entries()) {
                    // A level that is none of the three keeps the current one: a damaged text must
                    // not open an action to everyone.
                    const long level = std::wcstol(lines[from++].c_str(), nullptr, 10);
                    values.push_back(IsLevel(level) ? int(level) : entry.level);
                }
                return values;
            };
            m_configSecurity.SetLevels(levels(first, m_configSecurity));
            m_serviceSecurity.SetLevels(levels(first + config, m_serviceSecurity));
        }
    }
    Services().notifyMonitors();
}

} // namespace MINI_LX
