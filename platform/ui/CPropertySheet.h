#pragma once

// A modal property sheet: a caption, pages behind tabs, and OK, Cancel and Apply (ID_APPLY_NOW).
// The test hook (ModalHook.h) answers it as it answers dialogs: request.window is the sheet, and
// GetActivePage() reaches the page shown. Create makes it a child window of another instead: tabs
// and pages only, pages may be added and removed while it exists, and its owner adds any buttons.
// Alt and the underlined letter of a tab's title ("&Date Filter": Alt+D) shows that page.

#include "platform/ui/CWnd.h"

#include <string>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace platform::ui {

class CPropertyPage;

constexpr int ID_APPLY_NOW = 0x3021;

class ORVANTA_EXPORT CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(std::wstring_view caption = {}, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page); // not owned
    void RemovePage(int index);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    bool SetActivePage(int index); // false when the active page refuses to be left
    void SetTitle(std::wstring_view caption) { m_caption = caption; }

    virtual std::intptr_t DoModal();
    // Called while the modal sheet runs, when its loop is idle (and before each answer of the test
    // hook); false ends the loop with the present result. The default keeps it running.
    virtual bool ContinueModal();
    // A child sheet of the parent, sized by its owner (MoveWindow); false when it exists already.
    bool Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE);
    // The tab text of a page (its template's caption until set).
    void SetPageTitle(int index, std::wstring_view title);
    void EndDialog(int result);

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;
    bool PreTranslateMessage(MSG& msg) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnOK();
    virtual void OnCancel();
    virtual bool OnApplyNow();
    // A modal sheet's windows exist (its buttons included), before its first page is shown.
    virtual void OnInitDialog() {}

private:
    class Widget;
    bool showPage(int index);
    void addPageWidget(CPropertyPage* page);
    void refreshApply();

    std::wstring m_caption;
    CWnd* m_parent = nullptr;
    std::vector<CPropertyPage*> m_pages;
    std::vector<QWidget*> m_pageWidgets;
    int m_active = -1;
    UINT m_startPage = 0;
    QWidget* m_built = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    int m_result = IDCANCEL;
    bool m_ended = false;
    bool m_inLoop = false;
    bool m_child = false;
};

} // namespace platform::ui
