#pragma once

// Makes the Qt widget of each control kind, with the behaviour its style bits ask for, and the CWnd
// object that wraps it by default (internal).

#include "platform/ui/DialogTemplate.h"

#include <memory>
#include <string>

class QWidget;

namespace platform::ui {

class CWnd;

class ControlFactory {
public:
    // A new widget of that kind under parent, with id, style and text applied (not yet placed).
    static QWidget* createWidget(ControlKind kind, DWORD style, const std::wstring& text, QWidget* parent,
                                 int id);
    // The wrapper class that stands for the kind (CEdit for edits, ...), not yet attached.
    static std::unique_ptr<CWnd> createWrapper(ControlKind kind);
    // Widget and wrapper together; the wrapper is attached and carries the style bits.
    static std::unique_ptr<CWnd> create(const ControlTemplate& control, QWidget* parent);
    // Attaches wrapper to a new widget (a control created at run time).
    static bool attachNew(CWnd& wrapper, ControlKind kind, DWORD style, const std::wstring& text,
                          QWidget* parent, int id);
    static void setStyle(CWnd& wrapper, DWORD style);

    // The text a static control shows for its Windows text ("&Name" shows Name with N as mnemonic).
    static void setStaticText(QWidget* label, const std::wstring& text);
};

} // namespace platform::ui
