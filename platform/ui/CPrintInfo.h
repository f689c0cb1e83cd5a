#pragma once

// What a view's printing steps share: the dialog, the pages, the page being printed, its drawing
// rectangle (logical units), and whether to go on.

#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CRect.h"

#include <algorithm>
#include <memory>

namespace platform::ui {

struct ORVANTA_EXPORT CPrintInfo {
    CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(false)) {}

    void SetMinPage(UINT page) { m_minPage = page; }
    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; } // 0xFFFF: unknown, the document decides as it goes
    UINT GetFromPage() const { return std::max(m_minPage, m_pPD->GetFromPage()); }
    UINT GetToPage() const { return std::min(m_maxPage, m_pPD->GetToPage()); }

    std::unique_ptr<CPrintDialog> m_pPD;
    bool m_bPreview = false;
    bool m_bDirect = false;
    bool m_bContinuePrinting = true;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;
    void* m_lpUserData = nullptr;

private:
    UINT m_minPage = 1;
    UINT m_maxPage = 0xFFFF;
};

} // namespace platform::ui
