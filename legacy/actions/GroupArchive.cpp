/*
 * Stores and restores the settings of a group's instruments as archive records that share one
 * name, and lists the names found in such records. Save and Restore walk the slots alike: a slot
 * with no instrument or no check mark is skipped, one whose driver gives a refusal is reported and
 * skipped, and an ArchiveException becomes a failure text so that the loop goes on. A result with
 * failures therefore still has the outcome kClose. Configurations reverses the naming by cutting
 * each record at its colon.
 */
#include "legacy/actions/GroupArchive.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "legacy/driver/C_Viscometer.h"
#include "viscocommon/ArchiveException.h"

#include <algorithm>
#include <cwctype>

namespace LX_41 {

namespace {

// The backward search stops at first, so text made of blanks gives an empty string and not a
// crossed range.
std::wstring Trimmed(const std::wstring& text) {
    const auto space = [](wchar_t c) { return std::iswspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), space).base();
    return std::wstring(first, last);
}

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// Why the slot's instrument takes no part in a save or restore: its stored settings could not be
// read (the defaults it holds would be saved, or what was restored replaced once they are read).
std::wstring UnreadRefusal(const GroupArchive::Slot& slot) {
    // An instrument of another class, or none, fails the cast and so has no refusal.
    auto* driver = dynamic_cast<C_Viscometer*>(slot.instrument);
    return driver ? driver->UnreadSettingsRefusal() : std::wstring();
}

} // namespace

// The address is appended as a character: "Oil" and L'2' give "Oil:2", which RecordId extends with
// a dot and the type.
std::wstring GroupArchive::SettingsName(const std::wstring& name, wchar_t address) {
    return name + L':' + address;
}

std::wstring GroupArchive::RecordId(const std::wstring& name, wchar_t address, const std::wstring& type) {
    return SettingsName(name, address) + L'.' + type;
}

std::wstring GroupArchive::SlotText(ViscometerInstrument& instrument) {
    return instrument.getDisplayName() + L" : " + instrument.getName();
}

bool GroupArchive::Offered(const Slot& slot, bool restoring) {
    if (!slot.instrument)
        return false;
    if (restoring) {
        // At least tray 0 is asked about, even if the instrument reports no trays.
        const int trays = std::max(1, slot.instrument->getTrayCount());
        for (int tray = 0; tray < trays; ++tray)
            if (!slot.instrument->trayAvailableToRun(tray))
                return false;
    }
    return true;
}

std::vector<std::wstring> GroupArchive::Configurations(InstrumentArchive& archive, const std::wstring& type) {
    std::vector<std::wstring> records;
    archive.listStates(records, type);
    std::vector<std::wstring> names;
    for (const std::wstring& record : records) {
        const std::size_t colon = record.find(L':');
        if (colon == std::wstring::npos)
            continue;
        std::wstring name = record.substr(0, colon);
        // "Oil:1" and "Oil:2" both yield "Oil", which is added once; the linear search keeps the
        // archive's order.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

GroupArchive::Result GroupArchive::Save(InstrumentArchive& archive, const std::wstring& text,
                                        const std::vector<std::wstring>& existing, const std::vector<Slot>& slots,
                                        const std::function<bool()>& confirmOverwrite) {
    Result result;
    const std::wstring name = Trimmed(text);
    if (name.empty()) {
        result.outcome = Outcome::kStayOpen;
        return result;
    }
    const bool taken = std::any_of(existing.begin(), existing.end(),
                                   [&](const std::wstring& other) { return SameIgnoringCase(other, name); });
    // A missing callback counts as a refusal, so an existing name is not overwritten unasked.
    if (taken && !(confirmOverwrite && confirmOverwrite())) {
        result.outcome = Outcome::kClearName;
        return result;
    }
    for (const Slot& slot : slots) {
        if (!slot.instrument || !slot.checked)
            continue;
        if (std::wstring refusal = UnreadRefusal(slot); !refusal.empty()) {
            result.failures.push_back(std::move(refusal));
            continue;
        }
        const std::wstring settingsName = SettingsName(name, slot.address);
        // Set before the archive is handed the instrument, so that what it reads there already
        // carries the new name.
        slot.instrument->setSettingsName(settingsName);
        try {
            archive.saveSettings(settingsName + L'.' + slot.instrument->getType(), slot.instrument);
        } catch (const ArchiveException& failure) {
            // The other instruments are still stored.
            result.failures.push_back(failure.getInfo().reason);
        }
    }
    return result;
}

GroupArchive::Result GroupArchive::Restore(InstrumentArchive& archive, const std::wstring* selected,
                                           const std::vector<Slot>& slots, const std::function<void()>& notifyMonitors) {
    Result result;
    if (!selected)
        return result;
    for (const Slot& slot : slots) {
        if (!slot.instrument || !slot.checked)
            continue;
        if (std::wstring refusal = UnreadRefusal(slot); !refusal.empty()) {
            result.failures.push_back(std::move(refusal));
            continue;
        }
        try {
            archive.loadSettings(RecordId(*selected, slot.address, slot.instrument->getType()), slot.instrument,
                                 InstrumentArchive::kRestoreSampleInformation);
            // Inside the try and after the load, so a load that throws skips the notification for
            // that instrument.
            if (notifyMonitors)
                notifyMonitors();
        } catch (const ArchiveException& failure) {
            // The other instruments are still restored.
            result.failures.push_back(failure.getInfo().reason);
        }
    }
    return result;
}

} // namespace LX_41
