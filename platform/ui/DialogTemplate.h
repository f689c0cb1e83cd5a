#pragma once

// A dialog template: caption, font, size and controls, read from a text resource
// (resources/dialogs/<id>.<lang>.txt). One statement per line, '#' starts a comment, texts are
// double-quoted with C escapes:
//
//   caption "Save Configuration"
//   font 8 "MS Sans Serif"          # point size and face; the dialog units derive from it
//   size 186 95                     # width and height in dialog units (needed with positions)
//   label -1 "&Save As :" 7 7 60 8
//   edit 1000 "" 7 17 120 12 limit=30
//   listbox 1038 "" 7 40 120 48 sorted vscroll
//   button 1 "OK" 135 7 44 14 default
//
// A control line is: kind, id, optional text, optional position "x y width height" in dialog units,
// then flags. Either every control has a position or none has; without positions the dialog is laid
// out in control order: a label followed by a field forms a row, check boxes and radio buttons
// stand alone, push buttons line up at the bottom.
//
// Kinds and their flags (besides hidden, disabled, group, tabstop, notabstop, border, vscroll, hscroll):
//   label center right noprefix sunken    icon (text: the icon id)
//   edit multiline readonly number uppercase lowercase password wantreturn autohscroll autovscroll
//        center right limit=N
//   button default ownerdraw    checkbox    radio    group (a group box)
//   combo droplist sorted        listbox sorted multi extended
//   listview noheader single showselalways sortascending sortdescending editlabels
//   tree hasbuttons haslines linesatroot editlabels showselalways
//   spin setbuddyint alignright autobuddy arrowkeys horizontal    slider autoticks vertical
//   progress    tab    datetime longdate time updown    custom (drawn by its owner)

#include "platform/system/Export.h"
#include "platform/system/Resources.h"
#include "platform/ui/CRect.h"
#include "platform/ui/UiDefs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

enum class ControlKind {
    Static,
    Icon,
    Edit,
    Button,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,
    ListBox,
    ListCtrl,
    TreeCtrl,
    Spin,
    Progress,
    Tab,
    DateTime,
    Custom,
    Slider,
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Static;
    int id = IDC_STATIC;
    std::wstring text;
    DWORD style = 0;           // Windows style bits (UiDefs.h), WS_VISIBLE unless hidden
    std::optional<CRect> rect; // dialog units
    int limit = 0;             // edit text limit, 0 for none
};

struct ORVANTA_EXPORT DialogTemplate {
    unsigned id = 0;
    std::wstring caption;
    std::wstring fontFace = L"MS Sans Serif";
    int fontPoints = 8;
    CSize size; // dialog units; zero when laid out automatically
    std::vector<ControlTemplate> controls;

    bool positioned() const { return !controls.empty() && controls.front().rect.has_value(); }
    const ControlTemplate* find(int controlId) const;

    // Throws resources::ResourceError naming the line at fault.
    static DialogTemplate parse(std::string_view text, unsigned id = 0);
    // From the current resource module, else the program's; throws ResourceError when missing.
    static DialogTemplate load(unsigned id);
    // From that module first, then as load(id) looks.
    static DialogTemplate load(unsigned id, resources::Module preferred);
};

// The dialog base units of the application's font, as Windows gives those of its system font: the
// average character width in pixels in the low word, the character height in the high word.
ORVANTA_EXPORT DWORD GetDialogBaseUnits();

} // namespace platform::ui
