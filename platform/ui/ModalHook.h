#pragma once

// The test hook that answers modal windows, so that each dialog's logic runs headless. While a hook
// is installed, no modal window waits for a person:
//  - Dialog, PropertySheet: called once the window is initialised (OnInitDialog has run, its controls
//    are filled). The hook may act on request.window's controls, then answers with the id of the
//    button to press (IDOK runs OnOK, IDCANCEL OnCancel, another id that button's handler). While the
//    window stays open the hook is asked again (request.round counts the answers); after kMaxRounds
//    answers the layer gives up with std::logic_error, a fault of the test's script.
//  - MessageBox: the answer is the box's result (IDOK, IDYES, ...); text, caption and flags describe it.
//  - FileDialog, FolderDialog: IDOK with request.path set to the choice, or IDCANCEL; request.path
//    holds the initial path and request.text the filter when the hook is called.
//  - PrintDialog: IDOK prints into the PDF file request.path, IDCANCEL cancels. A file that exists
//    is replaced only after a Yes to the message box that asks; after a No the hook is asked again.
// GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <functional>
#include <string>

namespace platform::ui {

class CWnd;

struct MenuData;

enum class ModalKind { Dialog, PropertySheet, MessageBox, FileDialog, FolderDialog, PrintDialog, PopupMenu };

struct ModalRequest {
    ModalKind kind = ModalKind::Dialog;
    unsigned templateId = 0; // dialogs: the template's id
    CWnd* window = nullptr;  // dialogs and property sheets
    std::wstring text;
    std::wstring caption;
    UINT flags = 0;
    std::wstring path;
    int round = 0;
    MenuData* menu = nullptr; // pop-up menus: the menu shown; the answer is the command chosen, 0 for none
    int x = 0, y = 0;         // pop-up menus: the screen point the menu is tracked at (flags: its TPM_ flags)
};

using ModalHook = std::function<int(ModalRequest&)>;

constexpr int kMaxRounds = 20;

ORVANTA_EXPORT void setModalHook(ModalHook hook); // empty removes it
ORVANTA_EXPORT bool hasModalHook();
ORVANTA_EXPORT int callModalHook(ModalRequest& request);

// Installs a hook for the life of the object and restores the previous one.
class ORVANTA_EXPORT ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook);
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;
    ~ScopedModalHook();

private:
    ModalHook m_previous;
};

} // namespace platform::ui
