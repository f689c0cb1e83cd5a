#pragma once

// Menus by handle, as the suite builds and rebuilds them: a menu bar or pop-up holds items (a text
// with a command number, a pop-up, or a separator), addressed by position or by command.
// Menus are loaded from resources/menus/<id>.<lang>.txt:
//
//   popup "&Main"
//     item 32782 "&View Instrument..."
//     separator
//     item 57607 "&Print...\tCtrl+P" grayed
//   end
//
// A menu lives until DestroyMenu (which takes its pop-ups with it); a CMenu object destroys the menu
// it holds when it goes, unless Detach gave the handle away. RemoveMenu unlinks a pop-up without
// destroying it. Frames show a bar with CFrameWnd::SetMenu. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

class CWnd;
struct MenuData; // never exposed
using HMENU = MenuData*;

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT TPM_LEFTALIGN = 0x0;
constexpr UINT TPM_RIGHTALIGN = 0x8;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;

class ORVANTA_EXPORT CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    bool CreateMenu();      // a menu bar
    bool CreatePopupMenu(); // a pop-up
    // From the current resource module; throws resources::ResourceError for a malformed menu.
    bool LoadMenu(UINT id);
    bool LoadMenuText(std::string_view text, UINT id = 0);
    bool DestroyMenu();
    bool Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_menu; }
    // A CMenu for the handle that does not destroy it; valid as long as the menu.
    static CMenu* FromHandle(HMENU menu);
    static bool IsMenu(HMENU menu);

    // MF_POPUP: item is the pop-up's handle (reinterpret_cast<UINT_PTR>(hmenu)), as in Windows.
    bool AppendMenu(UINT flags, UINT_PTR item = 0, std::wstring_view text = {});
    bool InsertMenu(UINT position, UINT flags, UINT_PTR item = 0, std::wstring_view text = {});
    bool RemoveMenu(UINT position, UINT flags);
    bool DeleteMenu(UINT position, UINT flags);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const; // UINT(-1) for a pop-up, 0 for a separator
    int GetMenuString(UINT item, std::wstring& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const; // UINT(-1) when there is no such item
    UINT EnableMenuItem(UINT item, UINT enable);    // the previous state, UINT(-1) for none
    UINT CheckMenuItem(UINT item, UINT check);

    // Shows a pop-up menu at the screen point until the user chooses or dismisses it. With
    // TPM_RETURNCMD the chosen command is returned (0 for none); otherwise it is sent to the window
    // as WM_COMMAND and the result is whether one was chosen. Answered by the modal hook when one is set.
    int TrackPopupMenu(UINT flags, int x, int y, CWnd* window);

private:
    HMENU m_menu = nullptr;
    bool m_owns = true;
};

} // namespace platform::ui
