/*
 * Fills a list box with one row per method and tube, and on OK appends the picked rows to the
 * caller's vector. The lister is called once for each tube while the dialog initialises. m_rows
 * grows in step with the box, so a selected row number leads straight back to its method and tube;
 * nothing reaches the caller's vector before OnOK.
 */
#include "kincoregui/print/SelectMethodsToPrintDlg.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/RetrieveRankedMethodDescriptions.h"
#include "kincoregui/GuiResources.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CListBox.h"

#include <algorithm>

namespace KV_COMMONGUI {

namespace {
namespace ui = platform::ui;
constexpr int kMethodListId = 6002;
} // namespace

// The lister holds references to the factory and the driver and first runs in OnInitDialog, so
// both must live until the dialog has been shown.
SelectMethodsToPrintDlg::SelectMethodsToPrintDlg(const KV_COMMON::ITestActionFactory& factory,
                                                 std::vector<MethodToPrint>& chosen,
                                                 const KV_COMMON::IKinematicInstrument& driver, std::uint8_t tubeCount)
    : SelectMethodsToPrintDlg(
          [&factory, &driver](std::uint8_t tube) {
              std::vector<ORVANTA_CMN::ActionDescription> methods;
              KV_COMMON::RetrieveRankedMethodDescriptions()(methods, driver, tube, factory, L"Remove Null Method",
                                                            L"");
              return methods;
          },
          chosen, tubeCount) {}

SelectMethodsToPrintDlg::SelectMethodsToPrintDlg(MethodLister lister, std::vector<MethodToPrint>& chosen,
                                                 std::uint8_t tubeCount)
    : CDialog(kTemplateId), m_lister(std::move(lister)), m_chosen(chosen), m_tubeCount(tubeCount) {}

std::intptr_t SelectMethodsToPrintDlg::DoModal() {
    GuiResourceScope resources;
    return CDialog::DoModal();
}

bool SelectMethodsToPrintDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    std::vector<std::vector<ORVANTA_CMN::ActionDescription>> methods(m_tubeCount);
    std::size_t longest = 0;
    for (std::uint8_t tube = 0; tube < m_tubeCount; ++tube) {
        methods[tube] = m_lister(tube);
        longest = std::max(longest, methods[tube].size());
    }
    auto* list = GetDlgItemAs<ui::CListBox>(kMethodListId);
    const std::wstring format = guiString(103);
    m_rows.clear();
    // Rank is the outer loop, so equal ranks of the tubes stand together: with A, B, C on tube 0
    // and A, B on tube 1 the rows are A 1, A 2, B 1, B 2, C 1. The text counts tubes from 1,
    // m_rows from 0.
    for (std::size_t index = 0; index < longest; ++index)
        for (std::uint8_t tube = 0; tube < m_tubeCount; ++tube) {
            if (index >= methods[tube].size())
                continue;
            m_rows.push_back({methods[tube][index], tube});
            list->AddString(platform::numbers::toUserText(format, methods[tube][index].displayName, int(tube) + 1));
        }
    return true;
}

void SelectMethodsToPrintDlg::OnOK() {
    // Adds to what the vector already holds; it is not cleared first.
    for (int row : GetDlgItemAs<ui::CListBox>(kMethodListId)->GetSelItems())
        if (row >= 0 && std::size_t(row) < m_rows.size())
            m_chosen.push_back(m_rows[std::size_t(row)]);
    CDialog::OnOK();
}

} // namespace KV_COMMONGUI
