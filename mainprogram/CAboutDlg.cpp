/*
 * Fills the About dialog with the product version and a two-column list of libraries, and prints
 * that list on request. OnInitDialog builds the list once; onPrint reads its rows back from the
 * control instead of searching the folder again, so the sheet shows what the dialog shows. Both
 * work between PushResourceHandle and PopResourceHandle, which must stay balanced on every way
 * out.
 */
#include "mainprogram/CAboutDlg.h"

#include "mainprogram/COrvantaPrintDlg.h"
#include "mainprogram/ModuleVersionList.h"
#include "mainprogram/ResourceHandles.h"
#include "platform/system/Paths.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"
#include "platform/ui/ResourceLoader.h"
#include "viscocommon/RegistryKey.h"

#include <string>
#include <vector>

namespace reg = platform::registry;
namespace ui = platform::ui;

namespace {

// Registry names compare without regard to case: this is the product key.
const std::vector<std::wstring> kProductPath{L"SOFTWARE", L"HALVEXINSTRUMENT", L"ORVANTA", L"2.0"};

// Starting widths only: the file name column is resized to its contents once the rows are in.
constexpr int kFileNameWidth = 100;
constexpr int kVersionWidth = 50;

constexpr ui::UINT IDS_FILE_NAME = 341;
constexpr ui::UINT IDS_VERSION = 342;

// The test page, in 0.01 inch with y growing upward.
constexpr int kFontHeight = 20;
constexpr int kFileNameLeft = 50;
constexpr int kFileNameRight = 250;
constexpr int kVersionLeft = 300;
constexpr int kVersionRight = 400;
constexpr int kHeadingTop = -50;
constexpr int kHeadingBottom = -90;
constexpr int kFirstRowTop = -90;
constexpr int kRowStep = 20;
constexpr int kRowHeight = 40;
constexpr ui::UINT kCellFormat = ui::DT_SINGLELINE | ui::DT_BOTTOM | ui::DT_NOPREFIX;

} // namespace

CAboutDlg::CAboutDlg(ui::CWnd* parent) : CDialog(kTemplate, parent) {
    onControl(kPrintId, ui::BN_CLICKED, [this] { onPrint(); });
}

bool CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PushResourceHandle();
    m_modules.SubclassDlgItem(kModuleListId, this);

    RegistryKey key;
    // When the key or value cannot be read, the control keeps the text the template gave it.
    if (key.OpenPath(reg::kLocalMachine, kProductPath, false, reg::kKeyAllAccess) == reg::kSuccess) {
        std::wstring version;
        if (key.QueryString(L"Version", version, kMaxVersionLength) == reg::kSuccess)
            SetDlgItemText(kVersionId, version);
        key.Close();
    }

    // InsertColumn answers -1 on failure; the early return then has to pop the resource handle
    // itself.
    if (m_modules.InsertColumn(0, L"", ui::LVCFMT_CENTER, kFileNameWidth) == -1 ||
        m_modules.InsertColumn(1, L"", ui::LVCFMT_CENTER, kVersionWidth) == -1) {
        PopResourceHandle();
        return false;
    }
    // The libraries beside the program, never those of whatever folder the program was started in.
    for (const ModuleVersion& module : ListModuleVersions(platform::paths::programFolder())) {
        // The row that InsertItem returns, not the count passed in, places the version; a negative
        // one means nothing was inserted.
        const int row = m_modules.InsertItem(m_modules.GetItemCount(), module.fileName);
        if (row >= 0)
            m_modules.SetItemText(row, 1, module.version);
    }
    // Names that begin alike are told apart by their ends: give them the room the list has.
    m_modules.SetColumnWidth(0, ui::LVSCW_AUTOSIZE);
    PopResourceHandle();
    return true;
}

void CAboutDlg::onPrint() {
    PushResourceHandle();
    // Pops the resource handle on each return below, including a cancelled dialog or a failed
    // StartDoc.
    struct Pop {
        ~Pop() { PopResourceHandle(); }
    } pop;

    COrvantaPrintDlg dialog(false, ui::PD_ALLPAGES | ui::PD_NOSELECTION | ui::PD_NOPAGENUMS | ui::PD_HIDEPRINTTOFILE,
                            this);
    // The list runs down an upright sheet.
    dialog.SetOrientation(ui::PageOrientation::Portrait);
    if (dialog.DoModal() != ui::IDOK)
        return;
    std::unique_ptr<ui::CDC> dc = dialog.CreatePrinterDC();
    if (!dc)
        return;
    const int saved = dc->SaveDC();
    // Set before the fonts are made and anything is drawn, since heights and rectangles are in
    // this mode's units.
    dc->SetMapMode(ui::MM_LOENGLISH);
    ui::CFont normal;
    ui::CFont bold;
    normal.CreateFont(kFontHeight, 0, 0, 0, ui::FW_NORMAL, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    bold.CreateFont(kFontHeight, 0, 0, 0, ui::FW_BOLD, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    // Zero or less means that no document was begun, so only the DC state is restored, without
    // EndPage or EndDoc.
    if (dc->StartDoc(L"Test Page") <= 0) {
        dc->RestoreDC(saved);
        return;
    }
    dc->StartPage();

    ui::CFont* previous = dc->SelectObject(&bold);
    ui::CRect heading(kFileNameLeft, kHeadingTop, kFileNameRight, kHeadingBottom);
    dc->DrawText(ui::loadResourceString(IDS_FILE_NAME), &heading, kCellFormat);
    heading = ui::CRect(kVersionLeft, kHeadingTop, kVersionRight, kHeadingBottom);
    dc->DrawText(ui::loadResourceString(IDS_VERSION), &heading, kCellFormat);

    for (int row = 0; row < m_modules.GetItemCount(); ++row) {
        // Row 2 starts at -90 - 20 * 2 = -130 and its cell ends at -170. Cells are twice as high
        // as the step and overlap, but bottom-aligned text of height 20 keeps to the lower half,
        // so lines do not collide.
        const int top = kFirstRowTop - kRowStep * row;
        ui::CRect name(kFileNameLeft, top, kFileNameRight, top - kRowHeight);
        dc->SelectObject(&normal);
        dc->DrawText(m_modules.GetItemText(row, 0), &name, kCellFormat);
        ui::CRect version(kVersionLeft, top, kVersionRight, top - kRowHeight);
        dc->SelectObject(&bold);
        dc->DrawText(m_modules.GetItemText(row, 1), &version, kCellFormat);
    }

    // Deselects the local fonts before they are destroyed, which happens ahead of dc because they
    // are declared after it.
    dc->SelectObject(previous);
    dc->EndPage();
    dc->EndDoc();
    dc->RestoreDC(saved);
}
