/*
 * Lets the user pick the samples of one dilution series from a list of candidates. Initialising
 * the dialog builds the columns, runs the analysis's query into m_candidates and adds one row per
 * sample; OK checks the number of selected rows and copies their samples into the analysis. The
 * analysis must have its filter and columns ready before the dialog opens. Rows and candidates
 * share their index, so nothing may sort or remove either one alone.
 */
#include "plugins/analysis/ivanalysis/CSampleSelectVw.h"

#include "plugins/analysis/ivanalysis/CIntrinsicSampleAnalysis.h"
#include "plugins/analysis/ivanalysis/CIntrinsicReportVw.h"
#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/analysis/ivanalysis/IntrinsicCalculation.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/database/SampleArchive.h"
#include "platform/system/Resources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/CViscoException.h"

#include <QFontMetrics>
#include <QWidget>

namespace ui = platform::ui;

CSampleSelectVw::CSampleSelectVw(CIntrinsicSampleAnalysis& analysis) : CDialog(kTemplateId), m_analysis(analysis) {
    onCommand(ui::ID_HELP, [] { APPCORE::ShowCoreHelpTopic(CIntrinsicReportVw::kHelpTopic); });
}

CSampleSelectVw::~CSampleSelectVw() = default;

// The base class runs first; the list from the dialog template is then attached to m_list, which
// must happen before columns or rows are added.
bool CSampleSelectVw::OnInitDialog() {
    ui::ResourceModuleScope resources(platform::resources::findModule("ivanalysis"));
    CDialog::OnInitDialog();
    SetWindowText(m_analysis.WindowTitle());
    m_list = std::make_unique<CSampleListCtrl>();
    m_list->SubclassDlgItem(kListId, this);
    ArrayOfDataTypeInfo columns;
    m_analysis.GetDataTypes(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::wstring heading = columns[i]->name + columns[i]->units;
        m_list->InsertColumn(int(i), heading, ui::LVCFMT_CENTER);
        widen(int(i), heading);
    }
    // Beside the report's columns, the reference each row was measured against: a series is chosen
    // among rows of one reference.
    m_referenceColumn = int(columns.size());
    m_list->InsertColumn(m_referenceColumn, IVString(kReferenceColumnString), ui::LVCFMT_CENTER);
    widen(m_referenceColumn, IVString(kReferenceColumnString));
    try {
        RetrieveAllSamples(m_analysis.Archive(), m_analysis.filter()->GetSql(), m_candidates);
    } catch (CViscoException& error) {
        // A failed query doesn't end the dialog: candidates already in the array are still listed.
        m_analysis.ReportArchiveError(error);
    }
    if (m_candidates.IsEmpty()) {
        m_analysis.ShowNoData();
        return true;
    }
    for (const auto& sample : m_candidates) {
        const std::wstring reference = MeasuredReference(*sample);
        AddRow(m_analysis.FillRow(*sample), reference.empty() ? IVString(kNoReferenceString) : reference);
    }
    return true;
}

// Columns only grow, so the widest text so far decides. Without a widget to measure, 7 pixels per
// character are assumed: 10 characters need 70 plus the margin.
void CSampleSelectVw::widen(int column, const std::wstring& text) {
    const QWidget* widget = m_list->widget();
    const int needed = (widget ? QFontMetrics(widget->font()).horizontalAdvance(QString::fromStdWString(text))
                               : int(text.size()) * 7) +
                       CAnalysisTable::kTextMargin;
    if (m_list->GetColumnWidth(column) < needed)
        m_list->SetColumnWidth(column, needed);
}

void CSampleSelectVw::AddRow(const ArrayOfDataTypeInfo& cells, const std::wstring& reference) {
    // A report without columns has nothing to show for a row.
    if (cells.empty())
        return;
    const int count = m_list->GetItemCount();
    // A list shown at its end follows the rows that arrive.
    const bool atEnd = m_list->GetTopIndex() + m_list->GetCountPerPage() >= count;
    // The first cell creates the row and the others are set on it. The end position was taken
    // beforehand, because the new row changes the count: with top row 5, 10 rows per page and 15
    // rows, 5 + 10 >= 15 counts as the end.
    const int item = m_list->InsertItem(count, CAnalysisTable::FormatValue(*cells[0]));
    widen(0, CAnalysisTable::FormatValue(*cells[0]));
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const std::wstring text = CAnalysisTable::FormatValue(*cells[i]);
        m_list->SetItemText(item, int(i), text);
        widen(int(i), text);
    }
    m_list->SetItemText(item, m_referenceColumn, reference);
    widen(m_referenceColumn, reference);
    if (atEnd)
        m_list->EnsureVisible(item, false);
}

// Both limits are allowed counts. Returning without the base call keeps the dialog open with the
// selection as it was, and the analysis's samples are not touched.
void CSampleSelectVw::OnOK() {
    const int selected = int(m_list->GetSelectedCount());
    if (selected < kMinimumSamples || selected > kMaximumSamples) {
        ui::MessageBeep(ui::MB_ICONSTOP);
        ui::AfxMessageBox(IVString(kSelectCountString), ui::MB_OK);
        return;
    }
    // Items are never sorted: an item's index is its candidate's.
    ArrayOfSamples& chosen = m_analysis.selectedSamples();
    // Cleared first, so the array holds this choice alone.
    chosen.RemoveAll();
    for (int item = m_list->GetNextItem(-1, ui::LVNI_SELECTED); item != -1;
         item = m_list->GetNextItem(item, ui::LVNI_SELECTED)) {
        // The samples are copied because m_candidates belongs to the dialog, while the analysis
        // needs them after it has closed.
        if (item < m_candidates.GetSize())
            chosen.Add(std::make_unique<Sample>(*m_candidates[item]));
    }
    CDialog::OnOK();
}
