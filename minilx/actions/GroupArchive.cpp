/*
 * Stores and reloads the settings of a group of instruments under one group name. Each instrument
 * gets its own archive record, keyed by group name, slot address and instrument type, so Save and
 * Restore must build the same key. Both walk the slots in order, skip those without an instrument
 * or not checked, and collect archive failures in the result instead of stopping.
 */
#include "minilx/actions/GroupArchive.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "viscocommon/ArchiveException.h"

#include <algorithm>
#include <cwctype>

namespace MINI_LX {

namespace {

std::wstring Trimmed(const std::wstring& text) {
    const auto space = [](wchar_t c) { return std::iswspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    // The backward search stops at first, so text made only of spaces gives an empty string and
    // not a reversed range.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), space).base();
    return std::wstring(first, last);
}

} // namespace

std::wstring GroupArchive::SettingsName(const std::wstring& name, wchar_t address) {
    return name + L':' + address;
}

// Name "Batch", address A and type T give "Batch:A.T". The address keeps two instruments of the
// same type in one group apart.
std::wstring GroupArchive::RecordId(const std::wstring& name, wchar_t address, const std::wstring& type) {
    return SettingsName(name, address) + L'.' + type;
}

std::wstring GroupArchive::SlotText(ViscometerInstrument& instrument) {
    return instrument.getDisplayName() + L" : " + instrument.getName();
}

// Save and Restore do not repeat the tray test; they look only at the instrument and the check
// mark.
bool GroupArchive::Offered(const Slot& slot, bool restoring) {
    return slot.instrument && (!restoring || slot.instrument->trayAvailableToRun(0));
}

GroupArchive::Result GroupArchive::Save(InstrumentArchive& archive, const std::wstring& text,
                                        const std::vector<std::wstring>& existing, const std::vector<Slot>& slots,
                                        const std::function<bool(const std::wstring&)>& confirmOverwrite) {
    Result result;
    const std::wstring name = Trimmed(text);
    if (name.empty()) {
        result.outcome = Outcome::kStayOpen;
        return result;
    }
    // The comparison is exact, including case, and uses the trimmed name. Without a
    // confirmOverwrite callback an existing name counts as refused, and nothing has been stored at
    // that point.
    if (std::find(existing.begin(), existing.end(), name) != existing.end() &&
        !(confirmOverwrite && confirmOverwrite(LoadMiniLXString(kStrOverwrite)))) {
        result.outcome = Outcome::kClearName;
        return result;
    }
    for (const Slot& slot : slots) {
        if (!slot.instrument || !slot.checked)
            continue;
        const std::wstring settingsName = SettingsName(name, slot.address);
        // Set before the save is tried, so the instrument carries the new name whether or not the
        // save succeeds.
        slot.instrument->setSettingsName(settingsName);
        try {
            // Must spell the same key as RecordId, or Restore would not find the record.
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
    // No selection is not a failure: the result goes back with its defaults and no instrument is
    // touched.
    if (!selected)
        return result;
    for (const Slot& slot : slots) {
        if (!slot.instrument || !slot.checked)
            continue;
        try {
            archive.loadSettings(RecordId(*selected, slot.address, slot.instrument->getType()), slot.instrument,
                                 InstrumentArchive::kRestoreSampleInformation);
            // Called once per instrument, after its load has succeeded; a load that throws skips
            // it.
            if (notifyMonitors)
                notifyMonitors();
        } catch (const ArchiveException& failure) {
            // The other instruments are still restored.
            result.failures.push_back(failure.getInfo().reason);
        }
    }
    return result;
}

} // namespace MINI_LX
