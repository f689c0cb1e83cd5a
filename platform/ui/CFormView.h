#pragma once

// A view whose content is a dialog template's controls (reached by id, their notifications handled
// as a dialog's are). The form keeps the template's size at the top left of the view; FormSize is
// what a frame sizes itself to.

#include "platform/ui/CView.h"

namespace platform::ui {

class ORVANTA_EXPORT CFormView : public CView {
public:
    explicit CFormView(UINT templateId) : m_templateId(templateId) {}

    UINT templateId() const { return m_templateId; }
    // The pixel size of the built form; empty before Create.
    CSize FormSize() const { return m_formSize; }

protected:
    QWidget* createViewWidget(QWidget* parent) override;

private:
    UINT m_templateId;
    CSize m_formSize;
};

} // namespace platform::ui
