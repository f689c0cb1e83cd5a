/*
 * Lets the user rename one test method of one tube, or restore its texts, by running a configured
 * action on a separate thread. Both buttons write the two texts into the action's parameters and
 * start the thread. Its end comes back as a posted message, which clears the running flag and
 * reads the texts from the instrument again. A one-second timer keeps caption, buttons and banner
 * current. The mutex guards only the running flag, which also decides whether the frame may close.
 */
#include "kincoregui/methods/RenameMethodView.h"

#include "framework/ActionThread.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IMethodUserInfoProvider.h"
#include "kincore/MethodIDAssociations.h"
#include "kincoregui/config/CConfigView.h"
#include "kincoregui/GuiResources.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageBox.h"

#include <QWidget>

#include <optional>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

RenameMethodView::RenameMethodView(IInterimViscometerInstrument& instrument, std::shared_ptr<ORVANTA_CMN::IAction> action,
                                   const ORVANTA_CMN::ItemDescription& method, std::uint8_t tubeIndex)
    : m_instrument(instrument), m_action(std::move(action)), m_method(method), m_tubeIndex(tubeIndex),
      m_actionThread(ORVANTA_CMN::ActionThread::create()) {
    onControl(kRenameId, ui::BN_CLICKED, [this] { OnMethodUpdate(); });
    onControl(kRestoreId, ui::BN_CLICKED, [this] { OnMethodRestore(); });
    onControl(kCloseId, ui::BN_CLICKED, [this] {
        if (ui::CFrameWnd* frame = GetParentFrame())
            frame->DestroyWindow();
    });
    onMessage(kThreadFinishMessage, [this](ui::WPARAM, ui::LPARAM) {
        {
            // The lock covers just the flag and is released before Refresh. The buttons are not
            // enabled here; the next timer tick does that, up to a second later.
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        Refresh();
        return ui::LRESULT(0);
    });
    onMessage(kCloseRequestMessage, [this](ui::WPARAM, ui::LPARAM) {
        // A result of 0 lets the frame close; 1 refuses while the action is still running.
        if (!running())
            return ui::LRESULT(0);
        ui::MessageBeep();
        return ui::LRESULT(1);
    });
}

RenameMethodView::~RenameMethodView() {
    // The thread may still report to this view: wait for it before the view goes.
    if (m_actionThread && m_actionThread->running())
        m_actionThread->abort();
}

bool RenameMethodView::create(ui::CWnd* parent) {
    GuiResourceScope resources;
    std::optional<ui::DialogTemplate> form;
    // The template is loaded before the window is created, so a failed load returns false with no
    // window left behind.
    try {
        form = ui::DialogTemplate::load(kTemplateId);
    } catch (const std::exception&) {
        return false;
    }
    if (!CView::Create(parent, ui::AFX_IDW_PANE_FIRST, ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER))
        return false;
    widget()->setMinimumSize(ui::DialogBuilder::build(*form, widget(), *this));
    m_title = guiString(34503);
    if (QWidget* banner = GetDlgItem(kBannerId) ? GetDlgItem(kBannerId)->widget() : nullptr) {
        banner->setAutoFillBackground(true);
        banner->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    }
    GetDlgItemAs<ui::CEdit>(kNameId)->LimitText(kMaxName);
    GetDlgItemAs<ui::CEdit>(kDescriptionId)->LimitText(kMaxDescription);
    Refresh();
    m_timerId = SetTimer(kTimerId, 1000);
    OnTimer(m_timerId);
    return true;
}

void RenameMethodView::Refresh() {
    const auto* provider = dynamic_cast<const KV_COMMON::IMethodUserInfoProvider*>(&m_instrument.kinematicInstrument());
    // Without this interface the two fields keep whatever they show.
    if (!provider)
        return;
    // The fields are filled from what the driver reports, so after a run they show the
    // instrument's texts, not necessarily the ones typed.
    const KV_COMMON::MethodUserInfo info =
        provider->getMethodUserInfo(m_tubeIndex, KV_COMMON::MethodIDAssociations::getMethodID(m_method.key));
    SetDlgItemText(kNameId, info.name);
    SetDlgItemText(kDescriptionId, info.description);
}

std::wstring RenameMethodView::caption() {
    return CConfigView::CaptionOf(m_title, m_instrument) + L" [" + m_method.key + L"]";
}

void RenameMethodView::OnTimer(ui::UINT_PTR id) {
    if (id != m_timerId || m_timerId == 0)
        return;
    if (ui::CFrameWnd* frame = GetParentFrame()) {
        const std::wstring text = caption();
        // The title is set only when it differs, which spares the frame a needless update every
        // second.
        if (frame->GetWindowText() != text)
            frame->SetWindowText(text);
    }
    const auto* source = dynamic_cast<const ORVANTA_CMN::IControlSource*>(&m_instrument.kinematicInstrument());
    const bool remote = source ? source->isRemote() : true;
    const int level = securityManager().currentSecurityLevel();
    const bool busy = running();
    // Level 50 is the lowest that may change names: at 50, idle and remote, both buttons work; at
    // 49 they are disabled and the banner shows. Close depends on the running flag alone.
    GetDlgItem(kRenameId)->EnableWindow(level >= 50 && !busy && remote);
    GetDlgItem(kRestoreId)->EnableWindow(level >= 50 && !busy && remote);
    GetDlgItem(kCloseId)->EnableWindow(!busy);
    GetDlgItem(kBannerId)->ShowWindow(level < 50 ? ui::SW_SHOW : ui::SW_HIDE);
}

void RenameMethodView::setParameter(const std::wstring& key, const std::wstring& value) {
    // An action that is not configurable, or lacks the key, is passed over silently, and the
    // caller starts the action all the same.
    if (auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_action.get()))
        if (auto parameter = configurable->getConfigParameter(key, 0))
            parameter->setValue(value, false);
}

void RenameMethodView::OnMethodUpdate() {
    setParameter(L"Method Name", GetDlgItemText(kNameId));
    setParameter(L"Method Description", GetDlgItemText(kDescriptionId));
    StartAction();
}

void RenameMethodView::OnMethodRestore() {
    // No is the default button, so pressing Enter by reflex changes nothing.
    if (MessageBox(guiString(403), {}, ui::MB_YESNO | ui::MB_ICONSTOP | ui::MB_DEFBUTTON2) != ui::IDYES)
        return;
    // Restoring takes the same path as renaming, with both parameters cleared; there is no
    // separate action for it.
    setParameter(L"Method Name", L"");
    setParameter(L"Method Description", L"");
    StartAction();
}

void RenameMethodView::StartAction() {
    // The lock is held to the end of the method, so nothing here may call running(): it takes the
    // same non-recursive mutex and would deadlock.
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    // The last run's action is still queued when its thread ended: the thread runs one action a time.
    m_actionThread->removeAll();
    m_actionThread->addAction(m_action, ORVANTA_CMN::IActionThread::kNoIndex, false);
    // The watcher is made on the first run and reused for later ones.
    if (!m_threadWatcher)
        m_threadWatcher = std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(this);
    // The context is the zero-based tube index as plain digits, such as "2" for the third tube;
    // the classic locale keeps it independent of the user's settings.
    const std::wstring context = platform::format::formatW(std::locale::classic(), L"%d", int(m_tubeIndex));
    if (!m_actionThread->start(nullptr, context, m_threadWatcher))
        return;
    // Setting the flag after the start is sound even for a very short run: the end is only posted,
    // and its handler cannot run on the GUI thread before this method returns.
    m_running = true;
    // Disabled at once, since waiting for the timer would leave the buttons usable for up to a
    // second.
    GetDlgItem(kRenameId)->EnableWindow(false);
    GetDlgItem(kRestoreId)->EnableWindow(false);
    GetDlgItem(kCloseId)->EnableWindow(false);
}

// Posting moves the work to the GUI thread, where the handler may clear the flag and fill the
// fields.
void RenameMethodView::onThreadFinish() { PostMessage(kThreadFinishMessage); }

void RenameMethodView::onPauseThread(std::uint8_t) { m_actionThread->abort(); }

bool RenameMethodView::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

void RenameMethodView::OnDestroy() {
    if (m_timerId != 0)
        KillTimer(m_timerId);
    // A zero id makes OnTimer ignore a late tick, which would otherwise reach for controls of a
    // window being destroyed.
    m_timerId = 0;
    CView::OnDestroy();
}

} // namespace KV_COMMONGUI
