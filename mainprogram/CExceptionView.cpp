#include "mainprogram/CExceptionView.h"

#include "mainprogram/MonitorButton.h"
#include "mainprogram/ResourceHandles.h"
#include "platform/system/Format.h"
#include "platform/ui/ResourceLoader.h"
#include "viscocommon/ExceptionInfo.h"

#include <QFrame>

#include <locale>

namespace ui = platform::ui;

namespace {

// "Message", "Sample ID", "Technician", "Tray", "Cup", "Bulb".
constexpr ui::UINT kColumnTitles[CExceptionView::kColumnCount] = {205, 206, 207, 208, 209, 210};

std::wstring numberOrEmpty(std::int32_t value) {
    return value == 0 ? std::wstring() : platform::format::formatW(std::locale::classic(), L"%d", value);
}

} // namespace

CExceptionView::~CExceptionView() {
    if (m_button)
        m_button->viewGone(this);
}

bool CExceptionView::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    if (!CListView::Create(parentFrame, id, style | ui::LVS_REPORT, rect))
        return false;
    ui::CListCtrl& list = GetListCtrl();
    PushResourceHandle();
    for (int column = 0; column < kColumnCount; ++column)
        list.InsertColumn(column, ui::loadResourceString(kColumnTitles[column]), ui::LVCFMT_CENTER, kColumnWidth);
    PopResourceHandle();
    // A message reads whole in every language, on as many lines as its column's width asks for.
    list.WrapLongTexts();
    if (m_button) {
        for (const auto& record : m_button->takeRecords())
            addRecord(*record);
    }
    return true;
}

std::array<std::wstring, CExceptionView::kColumnCount> CExceptionView::rowTexts(const ExceptionInfo& record) {
    std::wstring tray;
    if (record.tray != 0) {
        tray = record.tubeID.empty()
                   ? platform::format::formatW(std::locale::classic(), L"%d", record.tray)
                   : platform::format::formatW(std::locale::classic(), L"%s(%d)", record.tubeID, record.tray);
    }
    return {record.reason, record.sampleID, record.technician, tray, numberOrEmpty(record.sample),
            numberOrEmpty(record.bulb)};
}

void CExceptionView::addRecord(const ExceptionInfo& record) {
    ui::CListCtrl& list = GetListCtrl();
    const auto texts = rowTexts(record);
    const int row = list.InsertItem(list.GetItemCount(), texts[0]);
    if (row < 0)
        return;
    for (int column = 1; column < kColumnCount; ++column)
        list.SetItemText(row, column, texts[column]);
}

void CExceptionView::OnSize(ui::UINT type, int cx, int cy) {
    CListView::OnSize(type, cx, cy);
    if (!GetListCtrl().IsWindow())
        return;
    // The list's border is not part of its client area: the columns fill the inside exactly.
    int width = cx;
    if (const auto* frame = qobject_cast<const QFrame*>(GetListCtrl().widget()))
        width -= 2 * frame->frameWidth();
    // The others keep their widths: 75 pixels, or their heading's where that is wider (French).
    int others = 0;
    for (int column = 1; column < kColumnCount; ++column)
        others += GetListCtrl().GetColumnWidth(column);
    GetListCtrl().SetColumnWidth(0, width - others);
}
