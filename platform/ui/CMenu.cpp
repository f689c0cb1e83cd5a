/*
 * Keeps menus as trees of MenuData and shows them through Qt only while a pop-up is tracked. A
 * handle is a pointer to such a tree node and counts as valid only while it is in the set of live
 * menus, so methods look it up there before reading through it. Menus are built item by item or
 * parsed from text resources, and items are then reached by position or by command through find. A
 * menu owns the pop-ups in its items, and a CMenu may own the menu it holds. TrackPopupMenu copies
 * the tree into a QMenu, or asks the modal hook, and reports the choice.
 */
#include "platform/ui/CMenu.h"

#include "platform/ui/MenuModel.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/ClosedMenuKeys.h"
#include "platform/ui/ModalHook.h"

#include "platform/ui/ResourceLoader.h"
#include "platform/ui/TemplateLexer.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform::ui {

namespace {

std::unordered_set<HMENU>& liveMenus() {
    static std::unordered_set<HMENU> menus;
    return menus;
}

// The menu lives until destroyMenu is called for it or for a menu that holds it as a pop-up.
HMENU newMenu(bool bar) {
    auto* menu = new MenuData();
    menu->bar = bar;
    liveMenus().insert(menu);
    return menu;
}

void destroyMenu(HMENU menu) {
    if (!menu || !liveMenus().count(menu))
        return;
    // Taken out of the set before its pop-ups are visited, so a menu reached a second time during
    // the walk is skipped and not deleted twice.
    liveMenus().erase(menu);
    for (MenuItem& item : menu->items)
        destroyMenu(item.popup);
    // The wrapper lets go of the handle first, so that its own destruction along with the menu
    // data has nothing left to destroy.
    if (menu->handleWrapper)
        menu->handleWrapper->Detach();
    delete menu;
}

// The position of an item by position or by command (searching pop-ups too); the menu holding it.
struct Found {
    // Null when nothing matched; the index means something only when this is set.
    HMENU menu = nullptr;
    std::size_t index = 0;
};

// By position only the given menu is looked at. By command its own items come first, then its
// pop-ups in order, each searched to its full depth, and the first match wins if an id occurs
// twice. Separators and items that open a pop-up do not match a command.
Found find(HMENU menu, UINT item, UINT flags) {
    if (!menu || !liveMenus().count(menu))
        return {};
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size())
            return {menu, item};
        return {};
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        if (!menu->items[i].popup && !menu->items[i].separator && menu->items[i].id == item)
            return {menu, i};
    }
    for (MenuItem& entry : menu->items) {
        if (entry.popup) {
            if (Found found = find(entry.popup, item, flags & ~MF_BYPOSITION); found.menu)
                return found;
        }
    }
    return {};
}

// What item means depends on the flags: a pop-up's handle with MF_POPUP, a command id otherwise,
// and nothing for a separator, which wins if both flags are set. Only the grayed, disabled and
// checked bits are kept as state.
MenuItem makeItem(UINT flags, UINT_PTR item, std::wstring_view text) {
    MenuItem entry;
    entry.text = std::wstring(text);
    entry.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_SEPARATOR) {
        entry.separator = true;
    } else if (flags & MF_POPUP) {
        entry.popup = reinterpret_cast<HMENU>(item);
    } else {
        entry.id = UINT(item);
    }
    return entry;
}

// Reads one level of the menu and calls itself for each pop-up, all on the same lexer, so the
// caller goes on at the line after the pop-up's "end". Depth 0 is the outermost menu, which ends
// with the text and not with an "end".
void parseItems(TemplateLexer& lexer, HMENU menu, int depth) {
    while (lexer.nextLine()) {
        const auto& tokens = lexer.tokens();
        const std::string& keyword = tokens[0].text;
        if (keyword == "end") {
            if (depth == 0)
                lexer.fail("\"end\" without \"popup\"");
            return;
        }
        UINT state = 0;
        // Reads the words from the given index on into state. A quoted word is not taken as a
        // flag.
        auto flags = [&](std::size_t from) {
            for (std::size_t i = from; i < tokens.size(); ++i) {
                if (tokens[i].text == "grayed" && !tokens[i].quoted)
                    state |= MF_GRAYED;
                else if (tokens[i].text == "checked" && !tokens[i].quoted)
                    state |= MF_CHECKED;
                else
                    lexer.fail("unknown flag \"" + tokens[i].text + "\"");
            }
        };
        if (keyword == "separator") {
            if (tokens.size() != 1)
                lexer.fail("separator takes nothing");
            menu->items.push_back(makeItem(MF_SEPARATOR, 0, {}));
        } else if (keyword == "item") {
            if (tokens.size() < 3 || !tokens[2].quoted)
                lexer.fail("item <command> \"text\" [grayed] [checked]");
            const int id = lexer.integer(tokens[1]);
            // Accepts 1 to 65535. Zero has to stay free, because TrackPopupMenu uses it for
            // "nothing chosen".
            if (id <= 0 || id > 0xFFFF)
                lexer.fail("command out of range");
            flags(3);
            menu->items.push_back(makeItem(state, UINT_PTR(id), fromUtf8(tokens[2].text)));
        } else if (keyword == "popup") {
            if (tokens.size() < 2 || !tokens[1].quoted)
                lexer.fail("popup \"text\" [grayed]");
            flags(2);
            HMENU popup = newMenu(false);
            // The pop-up is hung into its parent before its own lines are parsed. If parsing then
            // throws, LoadMenuText destroys the outermost menu and this one goes with it.
            menu->items.push_back(
                makeItem(MF_POPUP | state, reinterpret_cast<UINT_PTR>(popup), fromUtf8(tokens[1].text)));
            parseItems(lexer, popup, depth + 1);
        } else {
            lexer.fail("unknown keyword \"" + keyword + "\"");
        }
    }
    // The text ran out while a pop-up was still open.
    if (depth > 0)
        lexer.fail("\"popup\" without \"end\"");
}

} // namespace

CMenu::~CMenu() {
    if (m_owns)
        DestroyMenu();
}

// Refuses when a menu is already held, since overwriting the handle would lose it. The other
// methods that give this object a menu do the same.
bool CMenu::CreateMenu() {
    if (m_menu)
        return false;
    m_menu = newMenu(true);
    m_owns = true;
    return true;
}

bool CMenu::CreatePopupMenu() {
    if (m_menu)
        return false;
    m_menu = newMenu(false);
    m_owns = true;
    return true;
}

// Parses into a separate handle and takes it over only on success. On an error the partly built
// menu is destroyed, this object stays empty and the exception goes on to the caller.
bool CMenu::LoadMenuText(std::string_view text, UINT id) {
    if (m_menu)
        return false;
    HMENU menu = newMenu(true);
    try {
        TemplateLexer lexer(text, "menu " + std::to_string(id));
        parseItems(lexer, menu, 0);
    } catch (...) {
        destroyMenu(menu);
        throw;
    }
    m_menu = menu;
    m_owns = true;
    return true;
}

// False when there is no such resource or a menu is already held; an error in the resource's text
// arrives as an exception instead.
bool CMenu::LoadMenu(UINT id) {
    auto found = findTextResource("menus", id);
    if (!found)
        return false;
    return LoadMenuText(found->text, id);
}

// The held handle is cleared in any case. The result is false when the menu was already destroyed
// elsewhere, for example together with a menu that contained it.
bool CMenu::DestroyMenu() {
    if (!m_menu)
        return false;
    HMENU menu = m_menu;
    m_menu = nullptr;
    if (!liveMenus().count(menu))
        return false;
    destroyMenu(menu);
    return true;
}

// Takes ownership: the destructor will destroy the menu unless Detach is called first. FromHandle
// is the way to reach a menu without owning it.
bool CMenu::Attach(HMENU menu) {
    if (m_menu || !IsMenu(menu))
        return false;
    m_menu = menu;
    m_owns = true;
    return true;
}

// Gives the handle to the caller, who then has to destroy it or put it into another menu.
HMENU CMenu::Detach() {
    HMENU menu = m_menu;
    m_menu = nullptr;
    return menu;
}

// Each menu has at most one such wrapper, made on first use and stored in the menu, so repeated
// calls return the same object. It does not own the menu, and the pointer is good only until the
// menu is destroyed.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (!IsMenu(menu))
        return nullptr;
    if (!menu->handleWrapper) {
        menu->handleWrapper = std::make_unique<CMenu>();
        menu->handleWrapper->m_menu = menu;
        menu->handleWrapper->m_owns = false;
    }
    return menu->handleWrapper.get();
}

bool CMenu::IsMenu(HMENU menu) {
    return menu && liveMenus().count(menu) > 0;
}

// An appended pop-up belongs to this menu from now on. A CMenu that still owns it must Detach it,
// or its destructor would destroy a pop-up that this menu still points to.
bool CMenu::AppendMenu(UINT flags, UINT_PTR item, std::wstring_view text) {
    if (!IsMenu(m_menu))
        return false;
    if ((flags & MF_POPUP) && !IsMenu(reinterpret_cast<HMENU>(item)))
        return false;
    m_menu->items.push_back(makeItem(flags, item, text));
    return true;
}

bool CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR item, std::wstring_view text) {
    if (!IsMenu(m_menu))
        return false;
    if ((flags & MF_POPUP) && !IsMenu(reinterpret_cast<HMENU>(item)))
        return false;
    std::size_t index = m_menu->items.size();
    if (flags & MF_BYPOSITION) {
        if (position < m_menu->items.size())
            index = position; // Windows appends for a position past the end
    } else {
        Found found = find(m_menu, position, MF_BYCOMMAND);
        if (!found.menu)
            return false;
        // The new item goes before the one found, which may sit in a pop-up below this menu.
        found.menu->items.insert(found.menu->items.begin() + std::ptrdiff_t(found.index),
                                 makeItem(flags & ~MF_BYPOSITION, item, text));
        return true;
    }
    m_menu->items.insert(m_menu->items.begin() + std::ptrdiff_t(index),
                         makeItem(flags & ~MF_BYPOSITION, item, text));
    return true;
}

// Takes the item out but leaves its pop-up alive, so it can be used again. The caller needs its
// handle for that, as this menu no longer destroys it. DeleteMenu destroys the pop-up too.
bool CMenu::RemoveMenu(UINT position, UINT flags) {
    Found found = find(m_menu, position, flags);
    if (!found.menu)
        return false;
    found.menu->items.erase(found.menu->items.begin() + std::ptrdiff_t(found.index));
    return true;
}

bool CMenu::DeleteMenu(UINT position, UINT flags) {
    Found found = find(m_menu, position, flags);
    if (!found.menu)
        return false;
    // Read before the erase, which removes the item that holds it. For an item without a pop-up it
    // is null, which destroyMenu ignores.
    HMENU popup = found.menu->items[found.index].popup;
    found.menu->items.erase(found.menu->items.begin() + std::ptrdiff_t(found.index));
    destroyMenu(popup);
    return true;
}

int CMenu::GetMenuItemCount() const {
    return IsMenu(m_menu) ? int(m_menu->items.size()) : -1;
}

// Gives UINT(-1) for a bad position or a pop-up and 0 for a separator, so neither is a usable
// command.
UINT CMenu::GetMenuItemID(int position) const {
    if (!IsMenu(m_menu) || position < 0 || std::size_t(position) >= m_menu->items.size())
        return UINT(-1);
    const MenuItem& item = m_menu->items[std::size_t(position)];
    return item.popup ? UINT(-1) : item.separator ? 0 : item.id;
}

// Clears text when the item is not found; a result of 0 therefore means either no such item or an
// empty text.
int CMenu::GetMenuString(UINT item, std::wstring& text, UINT flags) const {
    Found found = find(m_menu, item, flags);
    text = found.menu ? found.menu->items[found.index].text : std::wstring();
    return int(text.size());
}

CMenu* CMenu::GetSubMenu(int position) const {
    if (!IsMenu(m_menu) || position < 0 || std::size_t(position) >= m_menu->items.size())
        return nullptr;
    return FromHandle(m_menu->items[std::size_t(position)].popup);
}

// For a pop-up the number of its items is added from bit 8 up: three items add 768 to the flags.
UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    Found found = find(m_menu, item, flags);
    if (!found.menu)
        return UINT(-1);
    const MenuItem& entry = found.menu->items[found.index];
    UINT state = entry.state;
    if (entry.separator)
        state |= MF_SEPARATOR;
    if (entry.popup)
        state |= MF_POPUP | (UINT(entry.popup->items.size()) << 8);
    return state;
}

// Replaces the grayed and disabled bits together, so passing neither enables the item. Returns the
// former bits, or UINT(-1) when the item is not found, which is not to be mistaken for a state.
UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    Found found = find(m_menu, item, enable & MF_BYPOSITION);
    if (!found.menu)
        return UINT(-1);
    MenuItem& entry = found.menu->items[found.index];
    const UINT previous = entry.state & (MF_GRAYED | MF_DISABLED);
    entry.state = (entry.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    Found found = find(m_menu, item, check & MF_BYPOSITION);
    if (!found.menu)
        return UINT(-1);
    MenuItem& entry = found.menu->items[found.index];
    const UINT previous = entry.state & MF_CHECKED;
    entry.state = (entry.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

namespace {

// The keys that come after a pop-up menu has closed, while its loop is ending, were typed after the
// choice: they are kept from the windows and queued for them again once the menu's loop has returned,
// so that they act after the chosen command, on what it left. Those the menu's keyboard grab gave to
// its own window go to the window it was opened from, and so do those the display still addresses to
// the menu's window once it has gone (ClosedMenuKeys.h).
class KeysAfterMenu : public QObject {
public:
    explicit KeysAfterMenu(QMenu& menu) : m_menu(menu) {}
    void hold() { qApp->installEventFilter(this); }
    // The filter comes off first, so that the keys sent again are not caught again. Posting hands
    // each event over to Qt's queue; a key whose window has gone is not posted and is freed by the
    // clear.
    void release() {
        qApp->removeEventFilter(this);
        QWidget* owner = m_menu.parentWidget();
        QWindow* ownerWindow = owner ? owner->window()->windowHandle() : QGuiApplication::focusWindow();
        for (auto& [window, key] : m_keys)
            if (QWindow* to = window == m_menu.windowHandle() ? ownerWindow : window.data())
                QCoreApplication::postEvent(to, key.release());
        m_keys.clear();
    }

protected:
    // Catches keys only where they reach a QWindow, before they are passed on to widgets. The
    // event is cloned because the original is valid only during this call, and returning true
    // stops its delivery.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
            return false;
        m_keys.emplace_back(static_cast<QWindow*>(watched), static_cast<QKeyEvent*>(event)->clone());
        return true;
    }

private:
    QMenu& m_menu;
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QKeyEvent>>> m_keys;
};

// Copies the tree level by level; later changes to the menu do not reach the QMenu. An item can be
// checked only if it is checked now.
void fillQMenu(QMenu& target, HMENU menu) {
    for (const MenuItem& item : menu->items) {
        if (item.separator) {
            target.addSeparator();
        } else if (item.popup) {
            QMenu* sub = target.addMenu(QString::fromStdWString(item.text));
            sub->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            fillQMenu(*sub, item.popup);
        } else {
            QAction* action = target.addAction(QString::fromStdWString(item.text));
            // TrackPopupMenu reads the id back from here once the menu has closed.
            action->setData(item.id);
            action->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            action->setCheckable(item.state & MF_CHECKED);
            action->setChecked(item.state & MF_CHECKED);
        }
    }
}

} // namespace

int CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* window) {
    if (!IsMenu(m_menu))
        return 0;
    UINT chosen = 0;
    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::PopupMenu;
        request.window = window;
        request.menu = m_menu;
        request.flags = flags;
        request.x = x;
        request.y = y;
        chosen = UINT(callModalHook(request));
    } else {
        auto shown = std::make_unique<QMenu>(window ? window->widget() : nullptr);
        fillQMenu(*shown, m_menu);
        QPoint at(x, y);
        // The point is then the menu's right edge: at x 500 a menu 120 wide starts at 380.
        if (flags & TPM_RIGHTALIGN)
            at.rx() -= shown->sizeHint().width();
        KeysAfterMenu typedOn(*shown);
        // Holding begins as the menu starts to hide, before exec returns, so keys typed in between
        // are caught too.
        QObject::connect(shown.get(), &QMenu::aboutToHide, &typedOn, [&typedOn, &shown] {
            typedOn.hold();
            if (QWidget* owner = shown->parentWidget())
                redirectKeysOfClosingMenu(*shown, *owner);
        });
        // Null when the menu was closed without a choice; chosen then stays 0.
        QPointer<QAction> action = shown->exec(at);
        // This only queues the keys, so the command sent below is handled before them.
        typedOn.release();
        if (action)
            chosen = action->data().toUInt();
    }
    // With the flag, choosing command 101 returns 101 and sends nothing. Without it the window
    // gets WM_COMMAND with 101 and the result is 1, or 0 when nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return int(chosen);
    if (chosen && window)
        window->SendMessage(WM_COMMAND, chosen, 0);
    return chosen != 0;
}

} // namespace platform::ui
