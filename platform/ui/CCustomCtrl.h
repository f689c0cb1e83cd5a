#pragma once

// An owner-drawn control: a blank area that the suite's code paints (OnPaint in a subclass, or a
// paint handler), with the CDC in pixels.

#include "platform/ui/CWnd.h"

#include <functional>

namespace platform::ui {

class ORVANTA_EXPORT CCustomCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);
    void SetPaintHandler(std::function<void(CDC&, const CRect&)> handler) { m_paint = std::move(handler); }

protected:
    void OnPaint(CDC& dc) override;

private:
    std::function<void(CDC&, const CRect&)> m_paint;
};

} // namespace platform::ui
