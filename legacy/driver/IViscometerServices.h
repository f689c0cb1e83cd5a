#pragma once

// What the legacy driver asks of the application around it: the error monitor, the current user,
// the instrument archive and the instrument manager's monitors. CoreViscometerServices reaches the
// application core; tests hand in their own.

#include "platform/system/Export.h"

#include <memory>
#include <string>

class ExceptionInfo;
class Guid;
class Sample;
class UserInterfaceClient;
class ViscometerInstrument;

namespace LX_41 {

class ORVANTA_EXPORT IViscometerServices {
public:
    virtual ~IViscometerServices() = default;

    // Hands an error record to the error monitor (which stores it when it is marked so).
    virtual void reportError(const ExceptionInfo& info) = 0;
    virtual std::wstring userName() = 0;
    // Loads the stored settings of that name into the instrument (loadTray with flags 15); false
    // when none are stored. Throws ArchiveException, with the archive's text, when they could not be
    // read (the database busy or failing, a record that does not load): never taken for none.
    virtual bool restoreSettings(const std::wstring& id, ViscometerInstrument& instrument) = 0;
    // Stores the instrument's saveTray text under that name; a failure is logged, not thrown.
    virtual void storeSettings(const std::wstring& id, ViscometerInstrument& instrument) = 0;
    // The same for a user's OK: false when the archive failed, so that the view can say so.
    virtual bool storeSettingsChecked(const std::wstring& id, ViscometerInstrument& instrument) {
        storeSettings(id, instrument);
        return true;
    }
    virtual void notifyMonitors() = 0;
    // The information beep (a finished tray waiting for its user).
    virtual void informationBeep() {}
    // Tells the user in a message box what stops an action they asked for. GUI thread.
    virtual void tellUser(const std::wstring& text) = 0;
    // The current user's security level (10, 50 or 100).
    virtual int userLevel() = 0;
    // The archive's "Save Instrument" dialog for the instrument. GUI thread.
    virtual void saveSettingsAs(ViscometerInstrument& instrument) = 0;
    // The archive's restore dialog; the sum of the restore flags restored, 0 when nothing was. GUI thread.
    virtual int chooseSettings(ViscometerInstrument& instrument) = 0;
    // Has the client's window made on the GUI thread; its answer, 0 when there is no window.
    virtual long performCreation(UserInterfaceClient& client) = 0;
    // Adds the sample's row to the Samples table through the application core's sample archive
    // (every implementation stores there unless it overrides this). Throws ArchiveException when the
    // archive fails or does not take the row. A row the database refuses for now waits in the
    // archive to be stored later: no failure.
    virtual void storeSample(Sample& sample);
    // For a sample whose row waits to be stored, the user's text saying so and why; empty once it
    // is stored, and for any other sample.
    virtual std::wstring whyResultWaits(const Guid& sample);
    // Whether the sample's row waits in memory only (the program's end would lose it): the tray does
    // not begin its next sample meanwhile.
    virtual bool resultWaitsInMemoryOnly(const Guid& sample);
};

// The application core's managers and archives, through its entry points.
ORVANTA_EXPORT std::shared_ptr<IViscometerServices> CoreViscometerServices();

} // namespace LX_41
