#pragma once

// A named configuration of a legacy-protocol group (TLX-41 and its kin, MiniLX): one settings record
// per instrument in the instrument archive, "<name>:<address>.<type>", so that the instruments of
// one port keep their own settings under one name. This is what the group configuration dialog does
// on OK and how it lists the names; the dialog itself (check boxes per instrument, the name, the
// list of existing configurations) lives with each module's windows.

#include "platform/system/Export.h"

#include <functional>
#include <string>
#include <vector>

class InstrumentArchive;
class ViscometerInstrument;

namespace LX_41 {

class ORVANTA_EXPORT GroupArchive {
public:
    static constexpr unsigned kStrOverwrite = 2003;
    static constexpr int kMaxNameLength = 13;

    // One instrument slot of the group, as its check box shows it.
    struct Slot {
        ViscometerInstrument* instrument = nullptr; // none: the box is disabled
        wchar_t address = L'0';
        bool checked = false;
    };
    enum class Outcome {
        kClose,      // done: the dialog closes with OK
        kStayOpen,   // nothing to do yet (no name)
        kClearName,  // the user would not overwrite: the name is cleared, the dialog stays
    };
    struct Result {
        Outcome outcome = Outcome::kClose;
        // The archive's reasons for the instruments it could not store or restore, for the user.
        std::vector<std::wstring> failures;
    };

    // "%s:%c": the settings name the instrument keeps.
    static std::wstring SettingsName(const std::wstring& name, wchar_t address);
    // "%s:%c.%s": the instrument's record of the configuration.
    static std::wstring RecordId(const std::wstring& name, wchar_t address, const std::wstring& type);
    // "%s : %s", display name and name: the slot's check box.
    static std::wstring SlotText(ViscometerInstrument& instrument);
    // Whether the slot's box can be checked: an instrument is there and, when restoring, every one of
    // its trays can run now (a configuration replaces the samples of both).
    static bool Offered(const Slot& slot, bool restoring);
    // The configurations of the group's model, once each, in the archive's order: the part before the
    // first ':' of each "<name>:<address>" the archive lists for the type. ArchiveException passes.
    static std::vector<std::wstring> Configurations(InstrumentArchive& archive, const std::wstring& type);

    // Stores every checked instrument's settings under the name (trimmed). A name the configurations
    // already have (in any case, as the list finds it) is overwritten only when confirmOverwrite says
    // so. A failure of one instrument's record leaves the others to be stored; an instrument whose
    // own stored settings could not be read is not stored, and says why, as a failure.
    static Result Save(InstrumentArchive& archive, const std::wstring& name, const std::vector<std::wstring>& existing,
                       const std::vector<Slot>& slots, const std::function<bool()>& confirmOverwrite);
    // Restores the selected configuration (none selected: nothing happens) into every checked
    // instrument as sample information (flag 1), telling the monitors after each. A failure of one
    // instrument's record leaves the others to be restored; an instrument whose own stored settings
    // could not be read is not restored into, and says why, as a failure.
    static Result Restore(InstrumentArchive& archive, const std::wstring* selected, const std::vector<Slot>& slots,
                          const std::function<void()>& notifyMonitors);
};

} // namespace LX_41
