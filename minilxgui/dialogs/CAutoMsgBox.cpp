/*
 * Turns a driver's prompt requests into a single modeless box on the GUI thread. ShowNoticesOf
 * installs a handler that posts each request as a task, and the tasks share one Notices record
 * with the driver pointer and the open box. The lock guards the pointer, because the handler may
 * go on another thread; the box is left to the GUI tasks.
 */
#include "minilxgui/dialogs/CAutoMsgBox.h"

#include "kincoregui/config/CConfigView.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/ui/GuiTask.h"
#include "platform/ui/MessageBox.h"

#include <memory>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

CAutoMsgBox::CAutoMsgBox(unsigned stringId, C_Viscometer& instrument, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_text(ModuleString(stringId)), m_caption(CaptionOf(instrument)) {}

std::wstring CAutoMsgBox::CaptionOf(C_Viscometer& instrument) {
    // With display name "A", name "B" and an empty shown settings name the caption is "A : B".
    std::wstring caption = instrument.getDisplayName();
    for (const std::wstring& name :
         {instrument.getName(), KV_COMMONGUI::CConfigView::ShownSettingsName(instrument.getSettingsName())})
        if (!name.empty())
            caption += L" : " + name;
    return caption;
}

bool CAutoMsgBox::Create(unsigned templateId) {
    ModuleResourceScope resources;
    return CDialog::Create(templateId, nullptr);
}

bool CAutoMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    SetDlgItemText(kText, m_text);
    return true;
}

namespace {

// One driver's notices. The driver's handler holds them through a Forget, which clears the driver
// when the handler goes, so a task that arrives later reads no driver that is gone.
struct Notices {
    std::mutex lock;
    C_Viscometer* driver = nullptr;
    std::unique_ptr<CAutoMsgBox> box; // GUI thread
};

void Close(Notices& notices) {
    // Moved out first, so the record is already empty while the window is being destroyed; with no
    // box open nothing happens.
    if (std::unique_ptr<CAutoMsgBox> box = std::move(notices.box))
        box->DestroyWindow();
}

void Show(Notices& notices, unsigned stringId) {
    // Held while the constructor reads the driver's names: ~Forget has to wait for it, so the
    // handler cannot finish going away in the middle. A request that arrives while a box is open
    // is dropped.
    std::lock_guard lock(notices.lock);
    if (notices.box || !notices.driver)
        return;
    auto box = std::make_unique<CAutoMsgBox>(stringId, *notices.driver);
    if (!box->Create())
        return;
    // Kept only once the window exists, so a failed Create leaves room for the next request.
    notices.box = std::move(box);
    ui::MessageBeep(ui::MB_ICONHAND);
}

struct Forget {
    explicit Forget(std::shared_ptr<Notices> held) : notices(std::move(held)) {}
    Forget(const Forget&) = delete;
    Forget& operator=(const Forget&) = delete;
    ~Forget() {
        {
            std::lock_guard lock(notices->lock);
            notices->driver = nullptr;
        }
        // The task holds its own reference to the record, since this object is gone by the time it
        // runs.
        ui::postToGuiThread([notices = notices] { Close(*notices); });
    }
    const std::shared_ptr<Notices> notices;
};

} // namespace

void ShowNoticesOf(C_Viscometer& driver) {
    auto notices = std::make_shared<Notices>();
    notices->driver = &driver;
    // Forget cannot be copied, so the handler shares one; its destructor runs once, when the last
    // copy of the handler goes.
    driver.SetPromptHandler([forget = std::make_shared<Forget>(notices)](unsigned stringId, bool show) {
        // Captures the record and not the Forget, so a queued task does not delay the clearing of
        // the driver.
        ui::postToGuiThread([notices = forget->notices, stringId, show] {
            if (show)
                Show(*notices, stringId);
            else
                Close(*notices);
        });
    });
}

} // namespace MINI_LX
