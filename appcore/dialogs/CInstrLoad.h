#pragma once

// The "Load Instrument and Tray Settings" dialog: the settings saved for an instrument's type, what
// of them to restore (offered by the user's level), and deleting saved settings. Shown with the
// core's resources current. GUI thread.

#include "appcore/dialogs/CInstrLoadListCtrl.h"
#include "platform/ui/CDialog.h"

class InstrumentArchive;
class InstrumentManager;
class SecurityManager;
class ViscometerInstrument;

class CInstrLoad : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 151;
    static constexpr int kServiceSettingsId = 1050;
    static constexpr int kInstrumentSettingsId = 1049;
    static constexpr int kTraySettingsId = 1002;
    static constexpr int kSampleInformationId = 1001;
    static constexpr int kSettingsListId = 1038;
    static constexpr int kDeleteId = 1016;

    // The archive, the manager and the security manager default to the core's.
    explicit CInstrLoad(ViscometerInstrument* instrument, platform::ui::CWnd* parent = nullptr,
                        InstrumentArchive* archive = nullptr, InstrumentManager* manager = nullptr,
                        SecurityManager* security = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    void onDelete();
    int restoreFlags() const;

    ViscometerInstrument* m_instrument;
    InstrumentArchive* m_archive;
    InstrumentManager* m_manager;
    SecurityManager* m_security;
    CInstrLoadListCtrl m_settings;
};
