// The MiniLX's instrument settings text: model, name, the record line, "Tray 0", each position's
// action name and state line, the simulation value, then the levels of the menu security tables,
// each line ended by a line feed. Numbers are written and read without the process locale.

#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "viscocommon/InvalidException.h"

#include <optional>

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

// The number of lines a whole text of this model has; none for a combination no MiniLX is built as.
std::optional<std::size_t> CompleteCount(std::uint8_t a, std::uint8_t b, int firmware, bool simulated) {
    const bool motor = a & C_Viscometer::kFlagAMotorTray, p25 = a & C_Viscometer::kFlagA25Positions,
               p15 = b & C_Viscometer::kFlagB15Positions;
    std::size_t count = 0;
    if (motor && p25 && !p15)
        count = 75;
    else if (!motor && !p25 && !p15)
        count = firmware >= 213 ? 64 : 44;
    else if (motor && p15 && !p25)
        count = 55;
    else if (motor && !p15 && !p25)
        count = 45;
    else
        return std::nullopt;
    return count + (simulated ? 1 : 0) + ((a & C_Viscometer::kFlagAPolymer) ? 2 : 0);
}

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
    return text;
}

void CTrayViscometer::loadTray(int what, std::wstring text) {
    std::uint8_t a = 0, b = 0;
    {
        std::lock_guard lock(Data());
        a = Data().flagsA;
        b = Data().flagsB;
    }
    const auto complete = CompleteCount(a, b, FirmwareHundredths(), IsSimulated());
    // Lines beyond the table are refused; a text of more lines is never complete.
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; lines.size() < kLineTable && (!complete || lines.size() < *complete) &&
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
        std::vector<std::unique_ptr<Action>> old = EmptyTray(positions);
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
    Services().notifyMonitors();
}

} // namespace MINI_LX
