/*
 * Draws a label with chosen settings and judges the result by its pixels. The tests pass paint() a
 * function that applies the settings; paint() builds a fresh parent and label, runs that function
 * and returns the drawn image. The image is then searched for blue ink with inkSpan(), counted for
 * ink, or probed at single points for background and border. No label outlives its paint() call,
 * so the tests share only the constants.
 */
#include "uictrls/FontStatic.h"

#include "uictrls/tests/ControlPainting.h"

#include "platform/ui/CDC.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

namespace ui = platform::ui;
using HVXCMN::FontStatic;
using uictrlstest::colorOf;

constexpr int kWidth = 200;
constexpr int kHeight = 40;
constexpr ui::COLORREF kInk = ui::RGB(0, 0, 255);

// Where the painted text lies: the leftmost and rightmost columns holding ink; none when blank.
struct InkSpan {
    int left;
    int right;
};

// Scans the columns from the left: left stays at the first column with ink while right moves on
// with later ones, so gaps between letters do not end the span. Pale edge pixels with red or green
// of 100 or more do not count as ink.
std::optional<InkSpan> inkSpan(const QImage& image) {
    std::optional<InkSpan> span;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 128 && c.red() < 100 && c.green() < 100) {
                if (!span)
                    span = InkSpan{x, x};
                span->right = x;
                break;
            }
        }
    }
    return span;
}

QImage paint(const std::function<void(FontStatic&)>& set, const wchar_t* text = L"Bath") {
    uictrlstest::ParentWindow parent;
    FontStatic label;
    label.Create(text, ui::WS_VISIBLE, ui::CRect(0, 0, kWidth, kHeight), parent.wnd(), 1002);
    // Comes before the caller's function, so that a test can override these settings and otherwise
    // keeps the blue ink that inkSpan() looks for.
    label.setFontType(L"", -16, kInk, 0);
    set(label);
    QImage image = uictrlstest::imageOf(label);
    label.DestroyWindow();
    return image;
}

TEST(FontStaticTest, AlignmentFollowsTheStyleFlags) {
    const struct {
        const char* what;
        unsigned flags;
        int expectedSide; // -1 left, 0 centre, 1 right
    } cases[] = {
        {"no flags: left", 0, -1},
        {"left", HVXCMN::AlignLeft, -1},
        {"centre", HVXCMN::AlignCenter, 0},
        {"right", HVXCMN::AlignRight, 1},
        {"left wins over right and centre", HVXCMN::AlignLeft | HVXCMN::AlignRight | HVXCMN::AlignCenter, -1},
        {"right wins over centre", HVXCMN::AlignRight | HVXCMN::AlignCenter, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto span = inkSpan(paint([&](FontStatic& label) { label.setFontStyle(c.flags); }));
        ASSERT_TRUE(span);
        // At a width of 200, left text must start before column 25, right text must end after 175,
        // and the middle of centred text must lie within 25 of 100.
        const int middle = (span->left + span->right) / 2;
        if (c.expectedSide < 0)
            EXPECT_LT(span->left, kWidth / 8);
        else if (c.expectedSide > 0)
            EXPECT_GT(span->right, kWidth * 7 / 8);
        else
            EXPECT_NEAR(middle, kWidth / 2, kWidth / 8);
    }
}

// The probed point (198, 38) is in the lower right corner, clear of the short text, which stands
// at the left by default.
TEST(FontStaticTest, BackgroundIsItsOwnColourOrTheWindowColour) {
    const QImage plain = paint([](FontStatic&) {});
    EXPECT_EQ(plain.pixelColor(kWidth - 2, kHeight - 2), colorOf(ui::GetSysColor(ui::COLOR_WINDOW)));
    const QImage coloured = paint([](FontStatic& label) { label.setBackground(ui::RGB(255, 255, 0)); });
    EXPECT_EQ(coloured.pixelColor(kWidth - 2, kHeight - 2), colorOf(ui::RGB(255, 255, 0)));
}

TEST(FontStaticTest, BorderIsDrawnInsideTheControl) {
    const struct {
        const char* what;
        HVXCMN::FontStaticBorderStyle style;
        bool edge;
    } cases[] = {
        {"none", HVXCMN::BorderNone, false},      {"flat", HVXCMN::BorderFlat, true},
        {"sunken", HVXCMN::BorderSunken, true},   {"raised", HVXCMN::BorderRaised, true},
        {"bump", HVXCMN::BorderBump, true},       {"etched", HVXCMN::BorderEtched, true},
    };
    const QColor background = colorOf(ui::RGB(255, 255, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = paint([&](FontStatic& label) {
            label.setBackground(ui::RGB(255, 255, 0));
            label.setBorderStyle(c.style);
        });
        // Samples (100, 39), in the bottom row of pixels: a border drawn outside the control would
        // leave the yellow background there.
        EXPECT_EQ(image.pixelColor(kWidth / 2, kHeight - 1) != background, c.edge);
    }
}

TEST(FontStaticTest, BoldTextCarriesMoreInk) {
    // Counts ink over the whole image, since bold strokes cover more pixels even where the span of
    // the text hardly differs.
    const auto inkOf = [](const QImage& image) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                count += image.pixelColor(x, y).blue() > 128 && image.pixelColor(x, y).red() < 100;
        return count;
    };
    const int thin = inkOf(paint([](FontStatic& label) { label.setFontStyle(0); }, L"WWWW"));
    const int bold = inkOf(paint([](FontStatic& label) { label.setFontStyle(HVXCMN::Bold); }, L"WWWW"));
    EXPECT_GT(bold, thin);
}

// The second half starts from a label without text, so the ink found there can only come from
// SetWindowText().
TEST(FontStaticTest, NewTextIsPainted) {
    const QImage empty = paint([](FontStatic& label) { label.SetWindowText(L""); });
    EXPECT_FALSE(inkSpan(empty));
    const QImage text = paint([](FontStatic& label) { label.SetWindowText(L"Ready"); }, L"");
    EXPECT_TRUE(inkSpan(text));
}

} // namespace
