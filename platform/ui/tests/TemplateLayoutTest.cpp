// Dialog templates as the layer lays them out: drop-downs closed at their own height, texts longer
// than their space growing their controls, and every template of the suite, in every language, with
// no two visible controls on top of each other.
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

// A template built into a window of its own, as a dialog builds it.
struct Built {
    explicit Built(const DialogTemplate& dialog) : container(std::make_unique<QWidget>()) {
        size = DialogBuilder::build(dialog, container.get(), owner);
        if (QLayout* layout = container->layout()) {
            container->resize(size);
            layout->activate();
        }
    }
    ~Built() { container.reset(); } // the widgets go first, then their wrappers (as a dialog ends)

    // The controls in template order.
    std::vector<QWidget*> controls() const {
        const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return {children.begin(), children.end()};
    }
    QWidget* control(int id) const {
        for (QWidget* widget : controls()) {
            if (widget->property("orvantaCtrlId").toInt() == id)
                return widget;
        }
        return nullptr;
    }

    CWnd owner;
    std::unique_ptr<QWidget> container;
    QSize size;
};

DialogTemplate parse(const char* text) {
    return DialogTemplate::parse(text, 1);
}

TEST(TemplateLayoutTest, ADropDownIsAsHighAsTheClosedControlNotItsList) {
    const DialogTemplate dialog = parse(R"(size 200 62
label -1 "&User Name :" 7 9 50 8
combo 1011 "" 60 7 80 80 droplist sorted vscroll
label -1 "&Password :" 7 27 50 8
edit 1012 "" 60 25 80 12 password
combo 1014 "" 60 43 80 50 sorted
)");
    const Built built(dialog);
    for (int id : {1011, 1014}) {
        QWidget* combo = built.control(id);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->height(), combo->sizeHint().height()) << id;
        EXPECT_FALSE(combo->geometry().intersects(built.control(1012)->geometry())) << id;
    }
}

TEST(TemplateLayoutTest, ALongTextGrowsItsControlAndMovesWhatLiesBeyond) {
    const QString longText = QStringLiteral("&Confirmer le nouveau mot de passe de l'utilisateur :");
    struct Case {
        const char* name;
        std::string text;
        int grown;   // the control whose text is long
        int beyond;  // a control that must stay clear of it (0: none)
        bool wider;  // the window has to grow
    };
    const std::string tooLong = longText.toStdString();
    const Case cases[] = {
        {"label before its field", "size 200 40\nlabel 10 \"" + tooLong + "\" 7 9 50 8\nedit 11 \"\" 60 7 80 12\n"
                                   "button 1 \"OK\" 149 7 44 14\n",
         10, 11, true},
        {"label with room beside it", "size 400 40\nlabel 10 \"" + tooLong + "\" 7 9 50 8\nedit 11 \"\" 7 20 80 12\n",
         10, 0, false},
        {"push button", "size 200 40\nbutton 10 \"" + tooLong + "\" 7 7 44 14\nbutton 11 \"OK\" 60 7 44 14\n", 10, 11,
         true},
        {"check box", "size 200 40\ncheckbox 10 \"" + tooLong + "\" 7 7 60 10\nbutton 11 \"OK\" 80 7 44 14\n", 10, 11,
         true},
        {"text of several lines", "size 120 60\nlabel 10 \"" + tooLong + " " + tooLong + "\" 7 7 100 16\n"
                                  "button 11 \"OK\" 7 30 44 14\n",
         10, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTemplate dialog = DialogTemplate::parse(c.text, 1);
        const Built built(dialog);
        const QWidget* grown = built.control(c.grown);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(layoutFaults(built.container.get()), std::vector<std::string>{});
        if (auto* label = qobject_cast<const QLabel*>(grown);
            label && label->height() >= 2 * label->fontMetrics().lineSpacing()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        const DialogUnits units = DialogBuilder::unitsOf(DialogBuilder::templateFont(dialog));
        EXPECT_EQ(built.size.width() > units.x(dialog.size.cx), c.wider);
    }
}

TEST(TemplateLayoutTest, ListColumnsShowTheirHeadingsAndFitTheirList) {
    const DialogTemplate dialog = parse("size 300 100\nlistview 10 \"\" 7 7 200 80 showselalways\n");
    const Built built(dialog);
    auto* list = dynamic_cast<CListCtrl*>(CWnd::FromWidget(built.control(10)));
    ASSERT_NE(list, nullptr);
    auto* tree = qobject_cast<QTreeWidget*>(list->widget());
    // Widths as a dialog computes them from its own size, each nearly half of it: too wide together.
    const int asked = built.size.width() * 95 / 200;
    list->InsertColumn(0, L"Group ID", LVCFMT_LEFT, asked);
    list->InsertColumn(1, L"\u041a\u043e\u0434 \u043e\u0431\u0440\u0430\u0437\u0446\u0430 \u043f\u0440\u043e\u0431\u044b", LVCFMT_LEFT, asked);
    list->InsertColumn(2, L"ID", LVCFMT_LEFT, 10);
    EXPECT_LE(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2),
              tree->width() - 2 * tree->frameWidth());
    for (int column : {0, 1, 2})
        EXPECT_GE(list->GetColumnWidth(column), tree->header()->sectionSizeHint(column)) << column;

    // Two long names that begin alike stay apart in a narrow column.
    list->SetColumnWidth(0, tree->header()->sectionSizeHint(0));
    const QFontMetrics metrics(tree->font());
    const int width = list->GetColumnWidth(0);
    EXPECT_NE(metrics.elidedText(QStringLiteral("libplatform_system.so"), tree->textElideMode(), width),
              metrics.elidedText(QStringLiteral("libplatform_database.so"), tree->textElideMode(), width));
}

TEST(TemplateLayoutTest, LayoutFaultsNameWhatAUserWouldSeeWrong) {
    const DialogTemplate dialog = parse("size 200 60\nlabel 10 \"Target\" 7 7 40 8\nlabel 11 \"Current\" 7 20 40 8\n"
                                        "button 12 \"&OK\" 100 7 44 14\ngroup 13 \"Bath\" 90 2 100 40\n");
    const Built built(dialog);
    ASSERT_EQ(layoutFaults(built.container.get()), std::vector<std::string>{});
    // A text put in after the layout, longer than its two lines can hold; a control pushed past the
    // window's edge; a button moved onto a label and across the group box's frame.
    built.control(10)->setProperty("orvantaNoPrefix", true);
    qobject_cast<QLabel*>(built.control(10))->setText(QStringLiteral("Target Temperature of the Bath"));
    built.control(11)->move(built.container->width() - 10, built.control(11)->y());
    built.control(12)->move(built.control(10)->pos());
    const std::vector<std::string> faults = layoutFaults(built.container.get());
    const std::vector<std::string> expected{
        "control 10 \"Target Temperature of the Bath\" is cut",
        "control 11 \"Current\" reaches out of its window",
        "control 10 \"Target Temperature of the Bath\" and control 12 \"OK\" lie over each other"};
    EXPECT_EQ(faults, expected);
}

// Every template file of the suite (tests' own fixtures aside), each language a file of its own.
std::vector<fs::path> suiteTemplates() {
    std::vector<fs::path> files;
    const fs::path root(ORVANTA_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "tests" || name.starts_with("build") || name.starts_with("."))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".txt" &&
            it->path().parent_path().filename() == "dialogs" &&
            it->path().parent_path().parent_path().filename() == "resources")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(TemplateLayoutTest, NoTwoVisibleControlsOfAnyTemplateIntersect) {
    const std::vector<fs::path> files = suiteTemplates();
    ASSERT_GT(files.size(), 30u);
    const fs::path artifacts(ORVANTA_ARTIFACT_DIR);
    fs::create_directories(artifacts);
    for (const fs::path& file : files) {
        const std::string shortName = fs::relative(file, ORVANTA_SOURCE_DIR).string();
        SCOPED_TRACE(shortName);
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const DialogTemplate dialog = DialogTemplate::parse(text.str(), 1);
        const Built built(dialog);
        EXPECT_EQ(layoutFaults(built.container.get()), std::vector<std::string>{});
        std::string image = shortName;
        std::replace(image.begin(), image.end(), '/', '_');
        saveWidgetImage(built.container.get(), (artifacts / ("template_" + image + ".png")).string());
    }
}

} // namespace
} // namespace platform::ui
