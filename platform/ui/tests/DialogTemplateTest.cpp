/*
 * Checks how the text form of a dialog is read. DialogTemplate::parse turns the lines into
 * caption, font, size and a list of controls, which the tests compare field by field. Malformed
 * text and an id without a template must both end in a resources::ResourceError. Positions are all
 * or nothing: a template gives them for every control, along with a size, or for none.
 */
#include "platform/ui/DialogTemplate.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(DialogTemplateTest, ReadsCaptionFontSizeAndPositionedControls) {
    const DialogTemplate dialog = DialogTemplate::parse(R"(
# comment line
caption "Save \"Configuration\""
font 10 "Arial"
size 186 95
label -1 "&Save As :" 7 7 60 8
edit 1000 "" 7 17 120 12 limit=30 uppercase   # trailing comment
combo 1005 "" 7 40 80 60 droplist sorted
button 1 "OK" 135 7 44 14 default hidden
)",
                                                        146);
    EXPECT_EQ(dialog.id, 146u);
    EXPECT_EQ(dialog.caption, L"Save \"Configuration\"");
    EXPECT_EQ(dialog.fontFace, L"Arial");
    EXPECT_EQ(dialog.fontPoints, 10);
    EXPECT_EQ(dialog.size, CSize(186, 95));
    ASSERT_EQ(dialog.controls.size(), 4u);
    EXPECT_TRUE(dialog.positioned());

    const ControlTemplate& edit = *dialog.find(1000);
    EXPECT_EQ(edit.kind, ControlKind::Edit);
    // The text gives x, y, width and height, while CRect holds corners: 7 + 120 = 127 and 17 + 12
    // = 29.
    EXPECT_EQ(edit.rect, CRect(7, 17, 127, 29));
    EXPECT_EQ(edit.limit, 30);
    EXPECT_TRUE(edit.style & ES_UPPERCASE);
    EXPECT_TRUE(edit.style & WS_VISIBLE);

    const ControlTemplate& combo = *dialog.find(1005);
    // The combo's kind is a number in the low two bits, not a set of flags, so it is masked out
    // and compared whole.
    EXPECT_EQ(combo.style & 0x3, CBS_DROPDOWNLIST);
    EXPECT_TRUE(combo.style & CBS_SORT);

    const ControlTemplate& ok = *dialog.find(IDOK);
    EXPECT_EQ(ok.style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Visible is the default, as the edit above shows; "hidden" takes the bit away.
    EXPECT_FALSE(ok.style & WS_VISIBLE);
    EXPECT_EQ(dialog.controls[0].text, L"&Save As :");
}

TEST(DialogTemplateTest, TemplateWithoutPositionsNeedsNoSize) {
    const DialogTemplate dialog =
        DialogTemplate::parse("caption \"Port\"\nlabel -1 \"&Port :\"\ncombo 1005\nbutton 1 \"OK\"\n");
    EXPECT_FALSE(dialog.positioned());
    EXPECT_EQ(dialog.controls.size(), 3u);
    EXPECT_EQ(dialog.fontFace, L"MS Sans Serif");
    EXPECT_EQ(dialog.fontPoints, 8);
}

TEST(DialogTemplateTest, RejectsMalformedTemplatesNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"edit 1000 \"\" 1 2 3 4 sparkly", "line 1: unknown flag \"sparkly\""},
        {"size 10 10\nedit 1000 \"\" 1 2 3 4\nbutton 1 \"OK\"", "line 3: either every control"},
        {"edit 1000\nedit 1000", "line 2: duplicate control id 1000"},
        {"edit 1000 \"\" 1 2 3 4", "needs a size"},
        {"caption \"bad \\q escape\"", "line 1: unknown escape"},
        {"caption \"open", "line 1: unterminated text"},
        {"window 1", "line 1: unknown keyword \"window\""},
        {"edit x", "line 1: a number was expected"},
        {"edit 1000 \"\" 1 2 3", "a position is x y width height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            DialogTemplate::parse(c.text, 7);
            // Reached only when parse returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const resources::ResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DialogTemplateTest, MissingTemplateIsAResourceError) {
    EXPECT_THROW(DialogTemplate::load(4242), resources::ResourceError);
}

} // namespace
} // namespace platform::ui
