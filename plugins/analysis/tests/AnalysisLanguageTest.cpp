// Every report's and export's configuration windows in Russian and French, offscreen: no control's text is wider
// than the control, and no text is left in English where the language has its own.

#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/erranalysis/CErrLogConfigSheet.h"
#include "plugins/analysis/ivanalysis/IntrinsicSettingsSheet.h"
#include "plugins/analysis/polyanalysis/CPolyConfigSheet.h"
#include "plugins/analysis/polyanalysis/PolyReport.h"
#include "plugins/analysis/vianalysis/CVIConfigSheet.h"
#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/errexport/CErrorPortsConfigSheet.h"
#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"
#include "plugins/export/polyexport/PolyFieldButtons.h"
#include "plugins/export/stdexport/StdexportTokens.h"
#include "plugins/export/viexport/VIFieldButtons.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/tests/ExportTestDoubles.h"

#include "appcore/analysis/AnalysisPackages.h"
#include "platform/system/Resources.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace res = platform::resources;

namespace {

// The modules whose texts these windows show.
const char* const kModules[] = {"analysisframework", "reportcommon", "polyanalysis", "vianalysis", "ivanalysis",
                                "erranalysis",       "errexport",    "viexport",     "polyexport", "stdexport",
                                "platform_ui"};

// Turns a control's raw text into what the user sees. An ampersand marks the next character as a
// shortcut and vanishes, so &File gives File and A && B gives A & B; one at the very end has
// nothing to mark and is kept. Texts go through here before they are compared or measured.
QString shown(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain.trimmed();
}

// The English texts of the modules' string tables and dialogs that the language translates: a text
// that reads the same in the language (or is some other text's translation) is not counted.
std::set<QString> englishTexts(const std::string& language) {
    std::set<QString> english;
    std::set<QString> translated;
    // The translation is always recorded, but the English text only where the two differ. A dialog
    // control with no counterpart comes with an empty string, which differs, so its English text
    // is recorded.
    auto pair = [&](const std::wstring& en, const std::wstring& other) {
        translated.insert(shown(QString::fromStdWString(other)));
        if (en != other)
            english.insert(shown(QString::fromStdWString(en)));
    };
    // Finds an id at the start of a line with an opening quote after it. Only the id is taken; the
    // texts come through loadString, so quoting and escapes are left to the loader.
    const std::regex stringLine(R"((?:^|\n)\s*(\d+)\s+")");
    const std::regex dialogFile(R"(dialogs/(\d+)\.en\.txt)");
    for (const char* name : kModules) {
        const res::Module module = res::findModule(name);
        if (!module)
            continue;
        if (const auto table = res::findFile(module, "strings.en.txt")) {
            // The iterator keeps positions inside this string, so it needs a named copy that lives
            // through the loop.
            std::string text(*table);
            for (std::sregex_iterator it(text.begin(), text.end(), stringLine), end; it != end; ++it) {
                const unsigned id = unsigned(std::stoul((*it)[1].str()));
                pair(res::loadString(module, id, "en"), res::loadString(module, id, language));
            }
        }
        for (const std::string& file : res::fileNames(module)) {
            std::smatch match;
            // The English dialogs lead: 12 from dialogs/12.en.txt is the number under which the
            // other language's file is sought.
            if (!std::regex_match(file, match, dialogFile))
                continue;
            const auto en = res::findFile(module, file);
            const auto other = res::findFile(module, "dialogs/" + match[1].str() + "." + language + ".txt");
            if (!en)
                continue;
            // A dialog missing in the language shows all its English texts.
            const ui::DialogTemplate a = ui::DialogTemplate::parse(*en);
            const ui::DialogTemplate b = other ? ui::DialogTemplate::parse(*other) : ui::DialogTemplate{};
            pair(a.caption, b.caption);
            // Controls are paired by position, which needs both files to list them in the same
            // order.
            for (std::size_t i = 0; i < a.controls.size(); ++i)
                pair(a.controls[i].text, i < b.controls.size() ? b.controls[i].text : std::wstring());
        }
    }
    const QLocale englishLocale(QLocale::English, QLocale::UnitedStates);
    // Month names come from the locale and not from the modules' tables, so they are added here.
    // This must precede the erasing below, which also drops a month that reads like some
    // translation.
    for (int month = 1; month <= 12; ++month)
        english.insert(englishLocale.standaloneMonthName(month));
    // An English text that is also a translation cannot be told from a proper one, so keeping it
    // would give false alarms.
    for (const QString& text : translated)
        english.erase(text);
    english.erase(QString());
    return english;
}

// What reads wrong in the window: what the layout check finds, a text cut by a combo box or a
// list's column, or an English text.
std::vector<std::string> languageFaults(QWidget* window, const std::set<QString>& english) {
    std::vector<std::string> faults = ui::layoutFaults(window);
    // Tests one text. Room is the width in pixels it may take, and -1 skips the width test and
    // leaves only the search for English; what names the kind of control in the message.
    auto check = [&](const QWidget* widget, const QString& raw, int room, const char* what) {
        const QString text = shown(raw);
        if (text.isEmpty())
            return;
        // Both markers are filled in one call, so a percent sign with a digit inside the text is
        // not taken for a marker.
        const QString where = QString(" (%1 \"%2\")").arg(what, text);
        // A text needing 95 pixels in a room of 80 reports "cut, 80 of 95 pixels". The free text
        // goes in last, after the numbers have used up their markers.
        if (const int needed = widget->fontMetrics().horizontalAdvance(text); room >= 0 && needed > room)
            faults.push_back(QString("cut, %1 of %2 pixels%3").arg(room).arg(needed).arg(where).toStdString());
        if (english.count(text))
            faults.push_back(("English" + where).toStdString());
    };
    check(window, window->windowTitle(), -1, "title");
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Asks whether the widget would show inside the window, so controls on pages that are not
        // active are skipped until their turn comes.
        if (!widget->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            check(label, label->text(), -1, "label");
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            check(button, button->text(), -1, "button");
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            check(group, group->title(), -1, "group");
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(tabs, tabs->tabText(i), -1, "tab");
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const int room =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
            // Only the current entry stands in the edit field and can be cut there; the others are
            // searched for English alone.
            for (int i = 0; i < combo->count(); ++i)
                check(combo, combo->itemText(i), i == combo->currentIndex() ? room : -1, "combo box");
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // A cell's text has a margin at each side.
            constexpr int kCellMargins = 6;
            // A hidden heading cannot be cut, so its width is not tested, though its text is still
            // searched for English.
            for (int c = 0; c < tree->columnCount(); ++c)
                check(tree, tree->headerItem()->text(c), tree->header()->isHidden() ? -1 : tree->columnWidth(c), "heading");
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = tree->topLevelItem(row);
                for (int c = 0; c < tree->columnCount(); ++c) {
                    // A spanned row draws its first cell across the whole view and the other
                    // columns not at all, hence the wider room here and the early end below. A
                    // plain column of 150 pixels leaves 144 for text after the margins.
                    const int width = item->isFirstColumnSpanned() ? tree->viewport()->width() : tree->columnWidth(c);
                    check(tree, item->text(c), width - kCellMargins, "cell");
                    if (item->isFirstColumnSpanned())
                        break;
                }
            }
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int row = 0; row < list->count(); ++row)
                check(list, list->item(row)->text(), -1, "list entry");
        }
    }
    return faults;
}

std::vector<std::wstring> listValues(const platform::database::BoundQuery&) {
    return {L"TLX62-A", L"TLX62-B"};
}

// A report item list over a catalog of the current language: its first name, and a numeric name
// with its longest format choice and each of its units in turn.
std::wstring itemsOf(const CReportItemCatalog& catalog) {
    // For a numeric name N of precision 4 with units (a) and (b) the result ends in
    // [N,4,1,(a)][N,4,1,(b)][N,4,0,]. The names and units are those the catalog holds, so it has
    // to be built in the language under test.
    std::wstring items = L"[" + catalog.name(0) + L",,,]";
    for (int i = 0; i < catalog.nameCount(); ++i) {
        const std::wstring name = catalog.name(i);
        // Names with no row or a single format are passed over, since the items below use both
        // format flags, 1 and 0.
        if (!catalog.hasRow(name) || catalog.formatCount(name) < 2)
            continue;
        // The lower bound of 1 gives a name without units its one entry, with the units left
        // blank.
        for (int u = 0; u < std::max(1, catalog.unitsCount(name)); ++u) {
            items += L"[" + name + L"," + std::to_wstring(catalog.defaultPrecision(name)) + L",1," +
                     (catalog.unitsCount(name) > 0 ? catalog.units(name, u) : std::wstring()) + L"]";
        }
        items += L"[" + name + L"," + std::to_wstring(catalog.defaultPrecision(name)) + L",0,]";
        break;
    }
    return items;
}

// Runs the sheet modally and checks each of its pages as shown.
void checkSheet(const std::string& name, const std::string& language, ui::CPropertySheet& sheet) {
    const std::set<QString> english = englishTexts(language);
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    int pages = 0;
    // The hook answers the modal call below: it shows the sheet, walks its pages and returns
    // IDCANCEL as the result, so no user is needed. It must be in place before DoModal.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // The cast is not checked, so nothing but the sheet may ask for a modal window while the
        // hook is set.
        auto& shownSheet = *static_cast<ui::CPropertySheet*>(request.window);
        QWidget* window = shownSheet.widget();
        window->show();
        for (int i = 0; i < shownSheet.GetPageCount(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            shownSheet.SetActivePage(i);
            // Lets pending layout and resize events run after the page change, so that the widths
            // measured next are the settled ones.
            QApplication::processEvents();
            EXPECT_EQ(languageFaults(window, english), std::vector<std::string>{});
            // The picture is named by sheet, page and language, as in analysis_vi_0.fr.png.
            EXPECT_TRUE(ui::saveWindowImage(
                shownSheet, (folder / ("analysis_" + name + "_" + std::to_string(i) + "." + language + ".png")).string()));
            ++pages;
        }
        return int(ui::IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    // Without this a hook that was never called, or a sheet with no pages, would pass unnoticed.
    EXPECT_GT(pages, 0);
}

struct Window {
    const char* name;
    // The sheet is built inside the call, not with the table, because its texts depend on the
    // language set just before.
    std::function<void(const std::string& language)> check;
};

const Window kWindows[] = {
    {"sample_run",
     [](const std::string& language) {
         CSampleRunConfig settings;
         settings.ReportItems = itemsOf(CReportItemCatalog(CReportItemCatalog::kServiceLevel));
         CSampleRunConfigSheet sheet(settings, nullptr, listValues, CReportItemCatalog::kServiceLevel);
         checkSheet("sample_run", language, sheet);
     }},
    {"polymer",
     [](const std::string& language) {
         CPolySampleConfig settings;
         settings.ReportItems = itemsOf(POLYREPORT::ItemCatalog());
         CPolyConfigSheet sheet(settings, nullptr, listValues);
         checkSheet("polymer", language, sheet);
     }},
    {"vi",
     [](const std::string& language) {
         CVIConfig settings;
         CVIConfigSheet sheet(settings, nullptr, listValues);
         checkSheet("vi", language, sheet);
     }},
    {"intrinsic",
     [](const std::string& language) {
         CIntrinsicRunConfig settings;
         CIntrinsicSettingsSheet sheet(settings, nullptr, listValues);
         checkSheet("intrinsic", language, sheet);
     }},
    {"error_log",
     [](const std::string& language) {
         CErrLogConfig settings;
         CErrLogConfigSheet sheet(settings, nullptr, listValues);
         checkSheet("error_log", language, sheet);
     }},
    // The exports' sheets run with the framework's resources current.
    {"vi_export",
     [](const std::string& language) {
         // Declared before the sheet and so destroyed after it, which keeps the module current for
         // the sheet's whole life.
         ui::ResourceModuleScope resources(FrameworkModule());
         CPortOutputConfig settings;
         frameworktest::WatcherCounts ports;
         CExportConfigSheet sheet(settings, VITokenPages(), ports, nullptr, {}, listValues);
         checkSheet("vi_export", language, sheet);
     }},
    {"polymer_export",
     [](const std::string& language) {
         ui::ResourceModuleScope resources(FrameworkModule());
         CSampleExportConfig settings;
         frameworktest::WatcherCounts ports;
         CExportConfigSheet sheet(settings, PolyTokenPages(), ports, nullptr, {}, listValues);
         // Has to come before checkSheet, which shows the pages as they stand at that point.
         ConfigurePolySheet(sheet, settings);
         checkSheet("polymer_export", language, sheet);
     }},
    {"sample_export",
     [](const std::string& language) {
         ui::ResourceModuleScope resources(FrameworkModule());
         CSampleExportConfig settings;
         frameworktest::WatcherCounts ports;
         CExportConfigSheet sheet(settings, StdexportTokenPages(true), ports, nullptr, {}, listValues);
         sheet.samplePage().bindOutputFlags(settings.outputUnsuccessfulSamples, settings.outputInvalidSamples);
         checkSheet("sample_export", language, sheet);
     }},
    {"error_export",
     [](const std::string& language) {
         ui::ResourceModuleScope resources(FrameworkModule());
         CErrexportConfig settings;
         frameworktest::WatcherCounts ports;
         CErrorPortsConfigSheet sheet(settings, ports, nullptr, listValues);
         checkSheet("error_export", language, sheet);
     }},
};

} // namespace

TEST(AnalysisLanguageTest, EveryReportWindowReadsWholeInTheUsersLanguage) {
    for (const char* language : {"ru", "fr"}) {
        res::setLanguageOverride(language);
        for (const Window& window : kWindows) {
            SCOPED_TRACE(std::string(window.name) + " in " + language);
            window.check(language);
        }
    }
}

TEST(AnalysisLanguageTest, ReportWindowsAreTitledWithTheTypeInTheUsersLanguage) {
    struct Case {
        const char* language;
        const wchar_t* title;
        const wchar_t* type;
        const wchar_t* errorLog; // a new Error Log's title
    } const cases[] = {
        {"en", L"Daily.TLX Analysis", L"TLX Analysis", L"Error Log"},
        {"ru", L"Daily.Анализ TLX", L"Анализ TLX", L"Журнал ошибок"},
        {"fr", L"Daily.Analyse TLX", L"Analyse TLX", L"Journal des erreurs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        res::setLanguageOverride(c.language);
        // The words before the type belong to the ID and stay: "Daily." leads the title in all
        // three languages.
        EXPECT_EQ(APPCORE::analysisWindowTitle(L"Daily.TLX Analysis", L"TLX Analysis"), c.title);
        EXPECT_EQ(APPCORE::analysisDisplayName(L"TLX Analysis"), c.type);
        // A type the suite does not register, and an ID not of its type, stay as they are.
        EXPECT_EQ(APPCORE::analysisWindowTitle(L"Daily.Custom", L"Custom"), L"Daily.Custom");
        // A new analysis, its ID its type, is titled with the type as the user reads it.
        EXPECT_EQ(APPCORE::analysisWindowTitle(L"TLX Analysis", L"TLX Analysis"), c.type);
        EXPECT_EQ(APPCORE::analysisWindowTitle(L"Error Log", L"Error Log"), c.errorLog);
    }
}
