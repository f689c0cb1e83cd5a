/*
 * Translates between Qt key codes and virtual-key codes, and answers for the state of the modifier
 * keys. Letters, digits and function keys are computed from their ranges, the rest looked up in
 * one table used in both directions. The event filter brackets its dispatch with
 * setDispatchedModifiers(), and GetKeyState() then reports the modifiers of that event instead of
 * Qt's current ones.
 */
#include "platform/ui/Keyboard.h"

#include <QGuiApplication>

#include <utility>

namespace platform::ui {

namespace {

// Order matters for the way back, where the first match wins: VK_TAB gives Key_Tab, not
// Key_Backtab, and VK_RETURN gives Key_Return, not Key_Enter.
constexpr std::pair<int, UINT> kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
};

thread_local Qt::KeyboardModifiers t_modifiers;
// A depth, not a flag, because a handler may run a nested loop that dispatches further events.
thread_local int t_dispatchDepth = 0;

} // namespace

UINT virtualKeyFromQt(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return UINT(qtKey); // the same codes
    // Both ranges run without gaps, so the offset carries over: F5 is VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + UINT(qtKey - Qt::Key_F1);
    for (auto [key, vk] : kKeys) {
        if (key == qtKey)
            return vk;
    }
    return 0;
}

int qtKeyFromVirtualKey(UINT vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return int(vk);
    if (vk >= VK_F1 && vk < VK_F1 + 24)
        return Qt::Key_F1 + int(vk - VK_F1);
    for (auto [key, code] : kKeys) {
        if (code == vk)
            return key;
    }
    return Qt::Key_unknown;
}

short GetKeyState(int vk) {
    const Qt::KeyboardModifiers modifiers =
        t_dispatchDepth > 0 ? t_modifiers : QGuiApplication::keyboardModifiers();
    bool down = false;
    switch (vk) {
    case int(VK_SHIFT):
        down = modifiers.testFlag(Qt::ShiftModifier);
        break;
    case int(VK_CONTROL):
        down = modifiers.testFlag(Qt::ControlModifier);
        break;
    case int(VK_MENU):
        down = modifiers.testFlag(Qt::AltModifier);
        break;
    default:
        break;
    }
    // -32768 is the short with only its high bit set; other keys than the three above always read
    // as up.
    return down ? short(-32768) : short(0);
}

void setDispatchedModifiers(Qt::KeyboardModifiers modifiers, bool active) {
    if (active) {
        ++t_dispatchDepth;
        t_modifiers = modifiers;
    } else if (t_dispatchDepth > 0) {
        --t_dispatchDepth;
    }
}

} // namespace platform::ui
