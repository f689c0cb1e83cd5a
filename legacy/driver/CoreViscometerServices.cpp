/*
 * Forwards the driver's requests to the application's archives, managers and message boxes. The
 * implementing class holds no state of its own; it fetches the archive or manager through its
 * getter at each use. Its own work lies in handling failures: restoring settings turns them into
 * ArchiveException, and the two calls that store settings under an ID absorb that exception.
 */
#include "legacy/driver/IViscometerServices.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/IStateStorage.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "appcore/security/SecurityManager.h"
#include "legacy/record/ViscometerData.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiDefs.h"
#include "utilities/HVXException.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"

namespace LX_41 {

// The archive throws ArchiveException for every request it could not carry out.
void IViscometerServices::storeSample(Sample& sample) { GetSampleArchive()->storeSample(&sample); }

std::wstring IViscometerServices::whyResultWaits(const Guid& sample) { return GetSampleArchive()->whyItWaits(sample); }

bool IViscometerServices::resultWaitsInMemoryOnly(const Guid& sample) {
    return GetSampleArchive()->waitsInMemoryOnly(sample);
}

namespace {

class CoreServices : public IViscometerServices {
public:
    void reportError(const ExceptionInfo& info) override {
        // The record is wrapped in a local exception object, so the pointer handed over is valid
        // only during the call.
        ActionException error(info);
        GetInstrumentManager()->reportError(&error);
    }
    std::wstring userName() override { return GetSecurityManager()->getUserName(); }
    // Read as the instrument archive reads it (the ID and the instrument's type), through the state
    // storage, which tells a missing record from a failed read.
    bool restoreSettings(const std::wstring& id, ViscometerInstrument& instrument) override {
        std::wstring text;
        try {
            APPCORE::GetStateStorage()->retrieveState(id, instrument.getType(), text);
        } catch (const HVXCMN::HVXArchiveException& failure) {
            // Only a record that does not exist gives false. Other archive failures leave as
            // ArchiveException with the user message as the reason, so the caller can tell them
            // from missing settings.
            if (APPCORE::isStateNotFound(failure))
                return false;
            ExceptionInfo info;
            info.reason = failure.getUserMessage();
            throw ArchiveException(info);
        }
        try {
            // Text that was read but does not load counts as a failure too, and its info is
            // carried over unchanged. Loading starts only after the read has succeeded, so a
            // failed read never gets as far as loadTray.
            instrument.loadTray(ViscometerData::kRestoreAll, text);
        } catch (const CViscoException& failure) {
            throw ArchiveException(failure.getInfo());
        }
        return true;
    }
    void storeSettings(const std::wstring& id, ViscometerInstrument& instrument) override {
        try {
            GetInstrumentArchive()->saveSettings(id, &instrument);
        } catch (const ArchiveException&) {
            // The archive has reported its own failure; the settings stay as they were stored last.
        }
    }
    // The inherited version would return true even after a failed save, because storeSettings
    // swallows the ArchiveException here.
    bool storeSettingsChecked(const std::wstring& id, ViscometerInstrument& instrument) override {
        try {
            GetInstrumentArchive()->saveSettings(id, &instrument);
            return true;
        } catch (const ArchiveException&) {
            return false;
        }
    }
    void notifyMonitors() override { GetInstrumentManager()->notifyMonitors(); }
    void informationBeep() override { platform::ui::MessageBeep(platform::ui::MB_ICONINFORMATION); }
    void tellUser(const std::wstring& text) override {
        platform::ui::AfxMessageBox(text, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
    }
    int userLevel() override { return GetSecurityManager()->getUserLevel(); }
    void saveSettingsAs(ViscometerInstrument& instrument) override {
        // Unlike the two storing calls above, this one lets an exception from the archive go on to
        // the caller.
        GetInstrumentArchive()->saveSettingsAs(&instrument);
    }
    int chooseSettings(ViscometerInstrument& instrument) override {
        return GetInstrumentArchive()->chooseSettings(&instrument);
    }
    long performCreation(UserInterfaceClient& client) override { return ExecutePerformCreation(&client); }
};

} // namespace

// Each call makes a new object, but with no data members one serves as well as another.
std::shared_ptr<IViscometerServices> CoreViscometerServices() { return std::make_shared<CoreServices>(); }

} // namespace LX_41
