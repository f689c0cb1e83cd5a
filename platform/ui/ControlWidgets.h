#pragma once

// Qt widgets behind controls that Qt has no exact match for (internal).

#include "platform/ui/UiDefs.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <vector>

namespace platform::ui {

// ES_NUMBER, ES_UPPERCASE and ES_LOWERCASE of a one-line edit.
class EditValidator : public QValidator {
public:
    EditValidator(DWORD style, QObject* parent) : QValidator(parent), m_style(style) {}
    State validate(QString& input, int& position) const override;

private:
    DWORD m_style;
};

// A combo box that tells its CComboBox when its list drops down (before it shows) and closes up.
class DropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
    std::function<void()> onDropDown, onCloseUp;
};

// A button that the suite's class draws (CButton::DrawItem).
class OwnerDrawButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A radio button that stays checked when clicked again, as Windows' automatic radio buttons do.
class RadioWidget : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override { setChecked(true); }
};

// An area painted by its CWnd's OnPaint.
class PaintWidget : public QWidget {
public:
    explicit PaintWidget(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A slider that draws its ticks at the positions its CSliderCtrl sets, not only at a fixed interval.
class SliderWidget : public QSlider {
public:
    SliderWidget(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}
    void setTicks(std::vector<int> ticks);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> m_ticks;
};

// The two arrows of an up-down control; each click steps its CSpinButtonCtrl. The range, position
// and buddy are the window's, as a Windows control keeps them: every CSpinButtonCtrl attached to it
// (the dialog's own and one that subclasses it) reads and writes the same.
class SpinWidget : public QWidget {
public:
    struct State {
        int lower = 0;
        int upper = 100;
        int position = 0;
        QPointer<QWidget> buddy;
    };

    SpinWidget(bool horizontal, QWidget* parent);
    void setStepHandler(std::function<void(int)> handler) { m_step = std::move(handler); }
    State& state() { return m_state; }

private:
    std::function<void(int)> m_step;
    State m_state;
};

} // namespace platform::ui
