/*
 * Offers the tubes of an instrument and, for the chosen tube, its test methods. All method lists
 * are read when the dialog opens, so changing the tube only refills the second box from memory.
 * The result is the tube index and method description, which the caller reads after the dialog
 * closes.
 */
#include "kincoregui/methods/SelectMethodDialog.h"

#include "framework/UserAccessLevel.h"
#include "kincore/IKinematicInstrument.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/ui/CComboBox.h"

namespace KV_COMMONGUI {

namespace ui = platform::ui;

SelectMethodDialog::SelectMethodDialog(IInterimViscometerInstrument& instrument, const std::wstring& filter,
                                       ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_driver(instrument.kinematicInstrument()), m_classification(L"Method") {
    if (!filter.empty()) {
        // The TAB is added only if the filter lacks one: "Remove Null Method" gives "Method", a
        // TAB and then the filter, and a filter that already starts with a TAB is appended as it
        // is.
        if (filter.front() != L'\t')
            m_classification += L'\t';
        m_classification += filter;
    }
    onControl(kTubeListId, ui::CBN_SELCHANGE, [this] { OnSelChangeTrayID(); });
}

std::intptr_t SelectMethodDialog::DoModal() {
    GuiResourceScope resources;
    return CDialog::DoModal();
}

bool SelectMethodDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Tubes are numbered across the baths: baths with 2 and 1 tubes give indexes 0 to 2.
    unsigned tubes = 0;
    for (std::uint8_t bath = 0; bath < m_driver.numBaths(); ++bath)
        tubes += m_driver.numTubesInBath(bath);
    m_methods.assign(tubes, {});
    auto* tubeList = GetDlgItemAs<ui::CComboBox>(kTubeListId);
    for (unsigned tube = 0; tube < tubes; ++tube) {
        tubeList->AddString(m_driver.tubeID(std::uint8_t(tube)));
        m_driver.configParameters(m_methods[tube], m_classification, ORVANTA_CMN::UserAccessLevel3,
                                  std::uint8_t(tube));
    }
    fillMethods(0);
    // The first method is preset here, so the selection can be filled even if the user never
    // presses OK.
    if (!m_methods.empty() && !m_methods[0].empty())
        m_selected = m_methods[0][0];
    tubeList->SetCurSel(0);
    m_selectedTrayIndex = 0;
    return true;
}

void SelectMethodDialog::fillMethods(std::uint8_t tube) {
    auto* methodList = GetDlgItemAs<ui::CComboBox>(kMethodListId);
    // Cleared before the range check, so a tube without a list shows no methods left from the
    // previous one.
    methodList->ResetContent();
    if (tube >= m_methods.size())
        return;
    for (const ORVANTA_CMN::ItemDescription& method : m_methods[tube])
        methodList->AddString(method.label);
    methodList->SetCurSel(0);
}

void SelectMethodDialog::OnSelChangeTrayID() {
    const int tube = GetDlgItemAs<ui::CComboBox>(kTubeListId)->GetCurSel();
    if (tube < 0)
        return;
    // Only the tube index changes here; m_selected keeps its old method until OK, so the two
    // belong together only after OK.
    m_selectedTrayIndex = std::uint8_t(tube);
    fillMethods(m_selectedTrayIndex);
}

void SelectMethodDialog::OnOK() {
    const int method = GetDlgItemAs<ui::CComboBox>(kMethodListId)->GetCurSel();
    // A tube without methods offers nothing to choose.
    if (m_selectedTrayIndex >= m_methods.size() || method < 0 ||
        std::size_t(method) >= m_methods[m_selectedTrayIndex].size())
        return;
    // The row serves directly as index, which holds only while the box keeps the order in which
    // fillMethods added the labels.
    m_selected = m_methods[m_selectedTrayIndex][std::size_t(method)];
    CDialog::OnOK();
}

} // namespace KV_COMMONGUI
