#pragma once

// The matcher's configuration view (form 147): one row per VI domain with its low and high tube
// lists, the tubes of the Samples table to choose from for the selected row, and "Allow Matching of
// Invalid Samples". The rows are the only copy of the edited domains until OK puts them into effect
// (and saves them); Cancel or closing the window discards them. GUI thread.

#include "platform/ui/CButton.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CFormView.h"
#include "platform/ui/CListBox.h"
#include "vicompare/CVIComparerListCtrl.h"

#include <memory>

namespace VICOMPARE {

class ActionLink;
class CVIComparer;

class CGenCfgVw : public platform::ui::CFormView {
public:
    static constexpr unsigned kTemplateId = 147;
    static constexpr wchar_t kHelpTopic[] = L"vicompare.chm::/VIcompare/VI_matching_initial_setup.htm";

    // link: told when the view goes (the action that opened it ends then); may be null.
    CGenCfgVw(CVIComparer& comparer, std::shared_ptr<ActionLink> link);
    ~CGenCfgVw() override;

    // After Create: fills the rows from the instrument and the tube boxes from the Samples table.
    void OnInitialUpdate() override;

    void addDomain();
    void deleteDomain();
    // Applies the rows and the check box to the instrument, then closes the frame.
    void apply();
    void cancel();

private:
    void selectRow(int row);
    void rowSelectionChanged(int row, bool selected);
    void tubesChosen(platform::ui::CListBox& box, platform::ui::CEdit& edit);
    void editChanged(platform::ui::CEdit& edit, int column);
    int selectedRow() const;
    static void showWholeRows(platform::ui::CListBox& box);
    void closeFrame();

    CVIComparer& m_comparer;
    std::shared_ptr<ActionLink> m_link;
    CVIComparerListCtrl m_domains;
    platform::ui::CButton m_allowInvalid;
    platform::ui::CListBox m_lowTubes;
    platform::ui::CListBox m_highTubes;
    platform::ui::CEdit m_lowEdit;
    platform::ui::CEdit m_highEdit;
    bool m_loadingRow = false;
    // The stored settings were unread as the view opened: it shows the defaults, which OK never saves.
    bool m_showsDefaults = false;
};

} // namespace VICOMPARE
