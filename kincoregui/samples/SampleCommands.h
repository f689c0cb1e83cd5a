#pragma once

// The commands by which a technician fills one tray of the tray manager: the test method of each
// position, identifiers, deleting and inserting positions, copying and pasting samples (their
// parameters and test temperatures too) and saved tray set-ups. They work on the tray's actions only;
// the sample list window runs them on its selected rows and redraws. GUI thread.

#include "platform/system/Export.h"
#include "framework/ActionDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
}

namespace KV_COMMON {
class IKinematicInstrument;
class ITestActionFactory;
class ITestActionTray;
class SampleTrayDataArchiveFilter;
} // namespace KV_COMMON

namespace KV_COMMONGUI {

// The samples copied in a tray manager, shared by all its pages.
using SampleClipboard = std::vector<std::shared_ptr<ORVANTA_CMN::IAction>>;

// Whether the action is the empty position's action (or the method the null method).
ORVANTA_EXPORT bool isNullAction(const ORVANTA_CMN::IAction* action);
ORVANTA_EXPORT bool isNullMethod(const ORVANTA_CMN::ActionDescription& method);

class ORVANTA_EXPORT SampleCommands {
public:
    // The longest identifier the editor takes.
    static constexpr int kIdLimit = 21;
    // Characters an identifier never holds (they would break the quoted lists of the reports' filters).
    static constexpr wchar_t kIdRefused[] = L"\"',";
    // Why the identifier editor drops them, in the user's language: said as it drops one.
    static std::wstring idRefusedWhy();
    static std::wstring acceptedID(const std::wstring& text);

    // The instrument and the factory may be null (a position without instrument); then nothing changes.
    SampleCommands(KV_COMMON::IKinematicInstrument* instrument, std::uint8_t trayIndex,
                   std::shared_ptr<KV_COMMON::ITestActionTray> tray, KV_COMMON::ITestActionFactory* factory,
                   SampleClipboard& clipboard, std::wstring defaultId);

    // The methods of the tray, in rank order; method k of the commands is entry k.
    std::vector<ORVANTA_CMN::ActionDescription> methods() const;

    // Puts a new action of method k on the row (a row whose test has started is left alone). The
    // identifier stays (the default one for a row without), except for the null method, which has
    // none. True when the new action must be configured before it can run.
    bool setSampleMethod(std::size_t k, int row);
    // The same for the instrument's default method of the tray.
    bool setDefaultMethod(int row);
    // Gives the row its identifier (as the editor takes it, trimmed; blank: the default one); an empty position takes the
    // default method first. Action exceptions are swallowed: the row keeps its identifier.
    void setSampleID(int row, const std::wstring& text);

    // Deletes the selected rows from the last to the first, each only when it and every later
    // position may change (the later positions move up). Returns the row to select: the first selected.
    int deleteRows(const std::vector<int>& selected);
    // Inserts an empty position at the end of the first block of selected rows when it and every
    // later position may change. Returns the row to select (the sample that moved down), -1 when none.
    int insertAt(const std::vector<int>& selected);
    void copy(const std::vector<int>& selected);
    // One clipboard entry per selected row that may change, in order, while entries remain.
    void paste(const std::vector<int>& selected);
    // Gives the rows the identifiers in order; errors of a row are swallowed.
    void assignIDs(const std::vector<int>& rows, const std::vector<std::wstring>& ids);

    // Saved set-ups of the tray under a name (the archives bind every text).
    KV_COMMON::SampleTrayDataArchiveFilter setUpFilter(const std::wstring& name) const;
    void saveSetUp(const std::wstring& name);
    // False when no set-up of that name was found.
    bool restoreSetUp(const std::wstring& name);
    void deleteSetUp(const std::wstring& name);

    bool clipboardEmpty() const { return m_clipboard.empty(); }
    std::shared_ptr<ORVANTA_CMN::IAction> action(int row) const;
    int traySize() const;
    bool modifiableFrom(int row) const;

private:
    std::shared_ptr<ORVANTA_CMN::IAction> create(const ORVANTA_CMN::ActionDescription& method) const;
    std::shared_ptr<ORVANTA_CMN::IAction> pasted(const ORVANTA_CMN::IAction& source) const;

    KV_COMMON::IKinematicInstrument* m_instrument;
    std::uint8_t m_trayIndex;
    std::shared_ptr<KV_COMMON::ITestActionTray> m_tray;
    KV_COMMON::ITestActionFactory* m_factory;
    SampleClipboard& m_clipboard;
    std::wstring m_defaultId;
};

} // namespace KV_COMMONGUI
