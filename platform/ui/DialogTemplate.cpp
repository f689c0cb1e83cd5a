/*
 * Parses the text form of a dialog template into control records with Windows style bits. The
 * lexer hands over one line of tokens at a time, and the first token is either a dialog setting or
 * a control kind, whose table entry supplies the default style and the flags it accepts. Errors go
 * to the lexer's fail, and the code after such a call counts on it not returning, since it goes on
 * to use the tokens just checked. Loading finds the text by id and then parses it.
 */
#include "platform/ui/DialogTemplate.h"

#include "platform/ui/ResourceLoader.h"
#include "platform/ui/TemplateLexer.h"

#include <cctype>
#include <map>
#include <set>

namespace platform::ui {

namespace {

struct KindInfo {
    ControlKind kind;
    DWORD style; // besides WS_CHILD | WS_VISIBLE
    std::map<std::string, DWORD> flags;
};

// Keyed by the keyword that starts a control's line. A new flag needs just an entry here, unless
// its value shares bits with the kind's default style; then parseControl must clear those bits
// first. Radio buttons have no tab stop by default, so a template asks for it with "tabstop".
const std::map<std::string, KindInfo>& kinds() {
    static const std::map<std::string, KindInfo> table = {
        {"label",
         {ControlKind::Static,
          SS_LEFT,
          {{"center", SS_CENTER}, {"right", SS_RIGHT}, {"noprefix", SS_NOPREFIX}, {"sunken", SS_SUNKEN}}}},
        {"icon", {ControlKind::Icon, SS_ICON, {}}},
        {"edit",
         {ControlKind::Edit,
          WS_TABSTOP | WS_BORDER,
          {{"multiline", ES_MULTILINE},
           {"readonly", ES_READONLY},
           {"number", ES_NUMBER},
           {"uppercase", ES_UPPERCASE},
           {"lowercase", ES_LOWERCASE},
           {"password", ES_PASSWORD},
           {"wantreturn", ES_WANTRETURN},
           {"autohscroll", ES_AUTOHSCROLL},
           {"autovscroll", ES_AUTOVSCROLL},
           {"center", ES_CENTER},
           {"right", ES_RIGHT}}}},
        {"button",
         {ControlKind::Button,
          WS_TABSTOP | BS_PUSHBUTTON,
          {{"default", BS_DEFPUSHBUTTON}, {"ownerdraw", BS_OWNERDRAW}}}},
        {"checkbox", {ControlKind::CheckBox, WS_TABSTOP | BS_AUTOCHECKBOX, {}}},
        {"radio", {ControlKind::RadioButton, BS_AUTORADIOBUTTON, {}}},
        {"group", {ControlKind::GroupBox, BS_GROUPBOX, {}}},
        {"combo",
         {ControlKind::ComboBox,
          WS_TABSTOP | CBS_DROPDOWN,
          {{"droplist", CBS_DROPDOWNLIST}, {"sorted", CBS_SORT}}}},
        {"listbox",
         {ControlKind::ListBox,
          WS_TABSTOP | WS_BORDER,
          {{"sorted", LBS_SORT}, {"multi", LBS_MULTIPLESEL}, {"extended", LBS_EXTENDEDSEL}}}},
        {"listview",
         {ControlKind::ListCtrl,
          WS_TABSTOP | WS_BORDER | LVS_REPORT,
          {{"noheader", LVS_NOCOLUMNHEADER},
           {"single", LVS_SINGLESEL},
           {"showselalways", LVS_SHOWSELALWAYS},
           {"sortascending", LVS_SORTASCENDING},
           {"sortdescending", LVS_SORTDESCENDING},
           {"editlabels", LVS_EDITLABELS}}}},
        {"tree",
         {ControlKind::TreeCtrl,
          WS_TABSTOP | WS_BORDER,
          {{"hasbuttons", TVS_HASBUTTONS},
           {"haslines", TVS_HASLINES},
           {"linesatroot", TVS_LINESATROOT},
           {"editlabels", TVS_EDITLABELS},
           {"showselalways", TVS_SHOWSELALWAYS}}}},
        {"spin",
         {ControlKind::Spin,
          0,
          {{"setbuddyint", UDS_SETBUDDYINT},
           {"alignright", UDS_ALIGNRIGHT},
           {"autobuddy", UDS_AUTOBUDDY},
           {"arrowkeys", UDS_ARROWKEYS},
           {"horizontal", UDS_HORZ}}}},
        {"progress", {ControlKind::Progress, WS_BORDER, {}}},
        {"slider", {ControlKind::Slider, WS_TABSTOP, {{"autoticks", TBS_AUTOTICKS}, {"vertical", TBS_VERT}}}},
        {"tab", {ControlKind::Tab, WS_TABSTOP, {}}},
        {"datetime",
         {ControlKind::DateTime,
          WS_TABSTOP,
          {{"longdate", DTS_LONGDATEFORMAT}, {"time", DTS_TIMEFORMAT}, {"updown", DTS_UPDOWN}}}},
        {"custom", {ControlKind::Custom, 0, {}}},
    };
    return table;
}

// Accepted by every kind and looked up before the kind's own flags, so a kind's flag with one of
// these names would never be reached.
const std::map<std::string, DWORD>& commonFlags() {
    static const std::map<std::string, DWORD> table = {
        {"disabled", WS_DISABLED}, {"group", WS_GROUP},     {"tabstop", WS_TABSTOP},
        {"border", WS_BORDER},     {"vscroll", WS_VSCROLL}, {"hscroll", WS_HSCROLL},
    };
    return table;
}

// Reads keyword, id, optional quoted text, optional position and then flags, in that order. For
// example, the line edit 100 10 20 80 14 number limit=5 gives id 100, left 10, top 20, right 90,
// bottom 34, a limit of 5, and ES_NUMBER on top of the edit's default style.
ControlTemplate parseControl(TemplateLexer& lexer, const KindInfo& info) {
    const auto& tokens = lexer.tokens();
    ControlTemplate control;
    control.kind = info.kind;
    control.style = WS_CHILD | WS_VISIBLE | info.style;
    if (tokens.size() < 2)
        lexer.fail("a control needs an id");
    control.id = lexer.integer(tokens[1]);

    std::size_t i = 2;
    if (i < tokens.size() && tokens[i].quoted)
        control.text = fromUtf8(tokens[i++].text);

    // A position is four numbers in a row.
    auto isNumber = [](const TemplateToken& t) {
        // The first character alone decides, which is enough to tell a position from a flag
        // because the flag names start with letters. The cast is needed because isdigit is
        // undefined for negative char values.
        return !t.quoted && !t.text.empty() &&
               (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-');
    };
    if (i < tokens.size() && isNumber(tokens[i])) {
        // Once a number is seen, all four must be there; this check keeps the loop below inside
        // the token list.
        if (i + 4 > tokens.size())
            lexer.fail("a position is x y width height");
        int v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = lexer.integer(tokens[i + k]);
        // Zero sizes and negative coordinates are accepted.
        if (v[2] < 0 || v[3] < 0)
            lexer.fail("negative control size");
        control.rect = CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
        i += 4;
    }

    // Flags apply from left to right, so the later one wins where two conflict: "notabstop
    // tabstop" leaves the tab stop on.
    for (; i < tokens.size(); ++i) {
        const TemplateToken& flag = tokens[i];
        if (flag.quoted)
            lexer.fail("unexpected text \"" + flag.text + "\"");
        if (flag.text == "hidden") {
            control.style &= ~WS_VISIBLE;
        } else if (flag.text == "notabstop") {
            control.style &= ~WS_TABSTOP;
        } else if (flag.text.starts_with("limit=") && info.kind == ControlKind::Edit) {
            // Drops the six characters of "limit=", so "limit=20" stores 20; zero is accepted. On
            // a kind other than an edit the same word ends in the unknown flag error.
            control.limit = lexer.integer({flag.text.substr(6), false});
            if (control.limit < 0)
                lexer.fail("negative limit");
        } else if (auto common = commonFlags().find(flag.text); common != commonFlags().end()) {
            control.style |= common->second;
        } else if (auto own = info.flags.find(flag.text); own != info.flags.end()) {
            // Exclusive style groups replace the kind's default value.
            if (info.kind == ControlKind::ComboBox && own->second == CBS_DROPDOWNLIST)
                control.style &= ~DWORD(0x3);
            if (info.kind == ControlKind::DateTime)
                control.style &= ~DWORD(0xF);
            control.style |= own->second;
        } else {
            lexer.fail("unknown flag \"" + flag.text + "\" for " + tokens[0].text);
        }
    }
    return control;
}

} // namespace

// Returns the first match in template order, which matters for IDC_STATIC, the one id that may
// repeat. The pointer leads into the controls list and holds only while that list is unchanged.
const ControlTemplate* DialogTemplate::find(int controlId) const {
    for (const ControlTemplate& control : controls) {
        if (control.id == controlId)
            return &control;
    }
    return nullptr;
}

// Settings and controls may come in any order, and a repeated caption, font or size line replaces
// the earlier one. The id does not come from the text; it is stored and named in error messages.
DialogTemplate DialogTemplate::parse(std::string_view text, unsigned id) {
    TemplateLexer lexer(text, "dialog " + std::to_string(id));
    DialogTemplate result;
    result.id = id;
    std::set<int> ids;
    while (lexer.nextLine()) {
        const auto& tokens = lexer.tokens();
        const std::string& keyword = tokens[0].text;
        if (tokens[0].quoted)
            lexer.fail("a line starts with a keyword");
        if (keyword == "caption") {
            if (tokens.size() != 2 || !tokens[1].quoted)
                lexer.fail("caption \"text\"");
            result.caption = fromUtf8(tokens[1].text);
        } else if (keyword == "font") {
            if (tokens.size() != 3 || !tokens[2].quoted)
                lexer.fail("font <points> \"face\"");
            result.fontPoints = lexer.integer(tokens[1]);
            result.fontFace = fromUtf8(tokens[2].text);
            if (result.fontPoints <= 0)
                lexer.fail("font size must be positive");
        } else if (keyword == "size") {
            if (tokens.size() != 3)
                lexer.fail("size <width> <height>");
            result.size = CSize(lexer.integer(tokens[1]), lexer.integer(tokens[2]));
            if (result.size.cx <= 0 || result.size.cy <= 0)
                lexer.fail("size must be positive");
        } else if (auto kind = kinds().find(keyword); kind != kinds().end()) {
            ControlTemplate control = parseControl(lexer, kind->second);
            // The first control decides for the whole template and each later one must agree.
            // DialogBuilder relies on this when it reads every rectangle of a positioned template.
            if (!result.controls.empty() && control.rect.has_value() != result.positioned())
                lexer.fail("either every control has a position or none has");
            // The insert reports false for an id already seen. IDC_STATIC is exempt, so that
            // labels nobody looks up can share it.
            if (control.id != IDC_STATIC && !ids.insert(control.id).second)
                lexer.fail("duplicate control id " + std::to_string(control.id));
            result.controls.push_back(std::move(control));
        } else {
            lexer.fail("unknown keyword \"" + keyword + "\"");
        }
    }
    // Checked only after the last line, since the size may be given after the controls.
    if (result.positioned() && (result.size.cx <= 0 || result.size.cy <= 0))
        throw resources::ResourceError("dialog " + std::to_string(id) +
                                       ": a template with positions needs a size");
    return result;
}

DialogTemplate DialogTemplate::load(unsigned id) {
    auto found = findTextResource("dialogs", id);
    if (!found)
        throw resources::ResourceError("dialog template " + std::to_string(id) + " not found");
    return parse(found->text, id);
}

DialogTemplate DialogTemplate::load(unsigned id, resources::Module preferred) {
    // The preferred module is tried first, and the general lookup serves when it is null or lacks
    // the dialog. A template found there but malformed does not fall back: its parse error goes to
    // the caller.
    if (preferred) {
        if (auto found = findTextResource(preferred, "dialogs", id))
            return parse(found->text, id);
    }
    return load(id);
}

} // namespace platform::ui
