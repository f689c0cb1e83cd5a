#pragma once

// The "Save Configuration" dialog of an instrument: the name to save its settings under (record
// "<name>.<type>"), with the names saved for its type to pick from or delete. Shown with the core's
// resources current. GUI thread.

#include "appcore/dialogs/CInstrSaveListCtrl.h"
#include "appcore/dialogs/CSaveEdit.h"
#include "platform/ui/CDialog.h"

class InstrumentArchive;
class ViscometerInstrument;

class CInstrSave : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 146;
    static constexpr int kNameId = 1000;
    static constexpr int kSettingsListId = 1038;
    static constexpr int kDeleteId = 1018;
    static constexpr int kMaxNameLength = 15;

    // The archive defaults to the core's.
    explicit CInstrSave(ViscometerInstrument* instrument, platform::ui::CWnd* parent = nullptr,
                        InstrumentArchive* archive = nullptr);

    bool OnInitDialog() override;

protected:
    void OnOK() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    void copySelectionToName();
    void onDelete();

    ViscometerInstrument* m_instrument;
    InstrumentArchive* m_archive;
    CSaveEdit m_name;
    CInstrSaveListCtrl m_settings;
};
