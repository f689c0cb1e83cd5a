/*
 * Supplies the numbers that window code and its messages share, and the functions that split and
 * join the two 16-bit halves of a message parameter. A WM_COMMAND carries the control or command
 * id in the low half of wParam and the notification code in the high half. Numbers have a meaning
 * only within their own group: ES_MULTILINE, LVS_SINGLESEL and TVS_LINESATROOT are all 0x4, so a
 * style word can be read only together with the kind of control. Some groups are single bits;
 * others are numbers in a bit field, which need a mask and a comparison.
 */
#pragma once

// The Windows values the suite's window code is written against: dialog results, message-box flags,
// window, control and menu styles, message and notification numbers, virtual keys. They keep their
// Windows names and numbers because the suite stores and compares them.

#include "platform/system/Messages.h"

#include <cstdint>

namespace platform::ui {

using messages::LPARAM;
using messages::LRESULT;
using messages::UINT;
using messages::WPARAM;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UINT_PTR = std::uintptr_t;
using HWND = messages::Window;

// Unsigned, so a packed -1 comes back as 65535; code that expects a signed value has to cast it to
// a signed 16-bit type.
constexpr WORD LOWORD(std::uintptr_t v) {
    return WORD(v & 0xFFFF);
}
// Bits 32 and up of a 64-bit parameter are dropped: HIWORD(0x0001040E) is 1, the notification code
// beside control 1038.
constexpr WORD HIWORD(std::uintptr_t v) {
    return WORD((v >> 16) & 0xFFFF);
}
// Each half is cut to 16 bits first, so an oversized low part cannot spill into the high one.
// MAKEWPARAM(1038, LBN_SELCHANGE) gives 0x0001040E, which LOWORD and HIWORD take apart again.
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return WPARAM((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// Dialog results and the standard button ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
// Windows templates give this id to many labels at once, so it does not identify a control; in the
// low half of a wParam it reads as 65535.
constexpr int IDC_STATIC = -1;

// Message boxes.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// The three masks cut a flag word into button set, icon and default button: MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, which gives 0x4, 0x20 and 0x100.
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// In Windows this bit and WS_GROUP apply to controls; on a frame the same two bits stand for the
// maximise and minimise boxes.
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_BORDER = 0x00800000;
// Includes WS_BORDER (0x00800000), so a test for a caption has to compare both bits.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Caption 0x00C00000, system menu 0x00080000 and thick frame 0x00040000 make 0x00CC0000; the
// remaining 0x00030000 are the two box bits, named WS_TABSTOP and WS_GROUP here.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000; // frames: the document or window number joins the title

// Static controls.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_SUNKEN = 0x1000;

// Edit controls.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_UPPERCASE = 0x8;
constexpr DWORD ES_LOWERCASE = 0x10;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_OWNERDRAW = 0xB;
// Button types are numbers: BS_AUTORADIOBUTTON (0x9) contains the bit of BS_DEFPUSHBUTTON (0x1),
// so mask the style and compare for equality.
constexpr DWORD BS_TYPEMASK = 0xF;

// Combo boxes and list boxes.
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
// Equals CBS_SIMPLE | CBS_DROPDOWN, so testing for the CBS_DROPDOWN bit alone also matches a
// drop-down list.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_MULTIPLESEL = 0x8;
constexpr DWORD LBS_EXTENDEDSEL = 0x800;

// List controls.
constexpr DWORD LVS_REPORT = 0x1;
constexpr DWORD LVS_SINGLESEL = 0x4;
constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
constexpr DWORD LVS_SORTASCENDING = 0x10;
constexpr DWORD LVS_SORTDESCENDING = 0x20;
constexpr DWORD LVS_EDITLABELS = 0x200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

// Tree controls.
constexpr DWORD TVS_HASBUTTONS = 0x1;
constexpr DWORD TVS_HASLINES = 0x2;
constexpr DWORD TVS_LINESATROOT = 0x4;
constexpr DWORD TVS_EDITLABELS = 0x8;
constexpr DWORD TVS_SHOWSELALWAYS = 0x20;

// Up-down (spin) controls.
constexpr DWORD UDS_SETBUDDYINT = 0x2;
constexpr DWORD UDS_ALIGNRIGHT = 0x4;
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;
constexpr DWORD UDS_HORZ = 0x40;

// Trackbars (sliders): styles and the scroll codes they send to their parent.
constexpr DWORD TBS_AUTOTICKS = 0x1;
constexpr DWORD TBS_VERT = 0x2;
// The numbers agree with the SB_ codes for the same movements, as a trackbar too reports through
// WM_HSCROLL and WM_VSCROLL; a handler that serves both has to tell the senders apart.
constexpr UINT TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
               TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// Date and time pickers.
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0;
constexpr DWORD DTS_UPDOWN = 0x1;
constexpr DWORD DTS_LONGDATEFORMAT = 0x4;
// Contains DTS_UPDOWN (0x1), so a time format is recognised by the whole value 0x9, not by a
// non-zero overlap.
constexpr DWORD DTS_TIMEFORMAT = 0x9;

// Control bars.
constexpr DWORD CBRS_ALIGN_TOP = 0x1000;
constexpr DWORD CBRS_ALIGN_LEFT = 0x2000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x4000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// Same number as SW_SHOWNORMAL, just as SW_MAXIMIZE equals SW_SHOWMAXIMIZED; a switch can name
// only one of each pair.
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// Messages (the queue's own are in platform/system/Messages.h).
using messages::WM_APP;
using messages::WM_CLOSE;
using messages::WM_DESTROY;
using messages::WM_TIMER;
using messages::WM_USER;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_ENDSESSION = 0x0016;
// Scroll messages: the code in LOWORD(wParam).
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
               SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363; // the modal loop is idle: windows update their command states
constexpr UINT WM_COMMANDHELP = 0x0365; // F1 help request; lParam: help context, 0 for none

// Control notifications (high word of WM_COMMAND's wParam).
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
// Equals LBN_SELCHANGE, so the code alone does not tell a combo box from a list box; the control
// id in the low word does.
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

// WM_NOTIFY codes (negative in Windows, kept as their signed values).
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int NM_RCLICK = -5;
constexpr int NM_SETFOCUS = -7;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_COLUMNCLICK = -108; // NMLISTVIEW: iSubItem is the clicked column
constexpr int LVN_BEGINLABELEDIT = -175;
constexpr int LVN_ENDLABELEDIT = -176;
constexpr int LVN_KEYDOWN = -155;
constexpr int TVN_SELCHANGED = -451;
constexpr int TVN_KEYDOWN = -461;
constexpr int TCN_SELCHANGE = -551;
constexpr int UDN_DELTAPOS = -722;
constexpr int DTN_DATETIMECHANGE = -759;

// List and tree item states.
constexpr UINT LVIS_FOCUSED = 0x1;
constexpr UINT LVIS_SELECTED = 0x2;
constexpr UINT LVIF_STATE = 0x8;
constexpr UINT LVNI_ALL = 0x0;
constexpr UINT LVNI_FOCUSED = 0x1;
constexpr UINT LVNI_SELECTED = 0x2;
constexpr int LVCFMT_LEFT = 0x0;
constexpr int LVCFMT_RIGHT = 0x1;
constexpr int LVCFMT_CENTER = 0x2;
// Negative, so it cannot be confused with a real column width in pixels.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT TVIS_SELECTED = 0x2;

// Check-box states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

// Combo and list box results.
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// Standard commands and pane ids.
constexpr UINT ID_FILE_PRINT_SETUP = 0xE106;   // 57606
// Above 0x7FFF: kept in a signed 16-bit variable it would turn into -7929 and no longer match.
constexpr UINT ID_FILE_PRINT = 0xE107;         // 57607
constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109; // 57609
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;     // 57649
constexpr UINT ID_WINDOW_CASCADE = 0xE132;     // 57650
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;   // 57651
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;   // 57652
// The start of a range: with ids limited to the low word, 0xFF00 to 0xFFFF leaves room for 256
// windows.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00; // the Window menu's list of open windows
constexpr UINT ID_APP_ABOUT = 0xE140;          // 57664
constexpr UINT ID_APP_EXIT = 0xE141;           // 57665
constexpr UINT ID_HELP = 0xE146;               // 57670
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;     // 57344
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;   // 57345
constexpr int AFX_IDW_PANE_FIRST = 0xE900;
constexpr int AFX_IDW_STATUS_BAR = 0xE801;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F12 = 0x7B;

// Standard colours for GetSysColor.
constexpr int COLOR_WINDOW = 5;
// An index into the system's colours, not a colour: used as a COLORREF, 8 would be a nearly black
// red.
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;

using COLORREF = std::uint32_t; // 0x00BBGGRR
// Red goes into the lowest byte, the reverse of the usual 0xRRGGBB: RGB(255, 128, 0) is
// 0x000080FF. Each part is cut to 8 bits and not clamped, so 256 becomes 0.
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return COLORREF((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// A message as the pre-translation chain sees it (keys and mouse buttons only).
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    // For WM_KEYDOWN and WM_KEYUP this is the virtual key, to be compared with the VK_ values.
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

} // namespace platform::ui
