// The sample-run report's configuration sheet offscreen: filter pages, report column page, OK and
// Cancel.

#include "plugins/analysis/common/ReportConfigSheet.h"

#include "platform/ui/CListBox.h"
#include "platform/ui/CMenu.h"
#include "viscocommon/InvalidException.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ui = platform::ui;

namespace {

// Takes the place of the database for the sheet: the column named in the SQL decides the answer,
// and a query that names neither instruments nor trays gets the two person names. The sheet can
// therefore fill its filter lists with known values and without a connection.
std::vector<std::wstring> listValues(const platform::database::BoundQuery& query) {
    if (query.sql.find("DISTINCT Instrument") != std::string::npos)
        return {L"TLX62-A", L"TLX62-B"};
    if (query.sql.find("DISTINCT Tray") != std::string::npos)
        return {L"T1", L"T2"};
    return {L"Jo", L"Ann"};
}

// The starting record for the sheet tests. Both flag fields are 0, so the sheet opens on its fixed
// dates instead of the dynamic window, and 0.125 days is shown as 3 hours. The five report items
// become rows 0 to 4 of the grid: Sample ID, KV, Temp, Efflux 1 and Efflux 2. Tests address rows
// by these numbers, so changing the order here changes what they click on.
CSampleRunConfig stored() {
    CSampleRunConfig settings;
    settings.FromString(L"'TLX62-A'\v\v\v\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0\v1\v1\v0.125\v0.35\v0\v0\v"
                        L"[Sample ID,,,][KV,4,1,(mm2/s)][Temp,2,0,(F)][Efflux 1,1,0,(s)][Efflux 2,1,0,(s)]\v3.00\v");
    return settings;
}

// The cast is unchecked, so the request must come from the property sheet. Hooks that can also be
// called for a message box or a popup menu look at request.kind first.
CSampleRunConfigSheet& sheetOf(ui::ModalRequest& request) {
    return *static_cast<CSampleRunConfigSheet*>(request.window);
}

// The sheet on its Report page, shown and active, as a user has it before clicking into the grid.
CSampleRunConfigSheet& shownReportPage(ui::ModalRequest& request) {
    CSampleRunConfigSheet& sheet = sheetOf(request);
    // Pages are numbered 0 for dates, 1 for samples and 2 for the report columns.
    sheet.SetActivePage(2);
    QWidget* window = sheet.widget();
    window->show();
    window->activateWindow();
    // An ASSERT macro returns without a value and can't be used in a function that returns one, so
    // a failure here is recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return sheet;
}

// The grid's editors and repaints come through queued events: a few rounds let them take place.
void settle() {
    // Handling one event may queue another, so a single round could stop before an editor is open
    // or closed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ReportConfigSheetTest, TheSheetShowsTheSettingsOnItsPages) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    CSampleRunConfig settings = stored();
    const std::wstring before = settings.ToString();
    std::wstring instruments, windowHours, firstName, kvFormat, efflux, effluxFormat;
    int selected = -1, rows = -1;
    bool dynamic = true;
    // The hook plays the user: DoModal calls it while the sheet is open, and the value it returns
    // acts as the button pressed. It must be in place before DoModal runs. What it reads goes into
    // locals, which are compared once the sheet has closed.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        CSampleRunConfigSheet& sheet = sheetOf(request);
        // 1029 is the button for the dynamic window; checking it in the next test is what turns
        // dynamicUpdate() on.
        dynamic = sheet.datePage().IsDlgButtonChecked(1029) != 0;
        windowHours = sheet.datePage().GetDlgItemText(1034);
        sheet.SetActivePage(1);
        instruments = sheet.samplePage().GetDlgItemText(1011);
        selected = sheet.samplePage().GetDlgItemAs<ui::CListBox>(1007)->GetSelCount();
        sheet.SetActivePage(2);
        CDataFormatList& list = sheet.reportPage().list();
        rows = list.rowCount();
        firstName = list.GetItemText(0, 0);
        kvFormat = list.GetItemText(1, 2);
        efflux = list.GetItemText(3, 0);
        effluxFormat = list.GetItemText(3, 2);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "report_configuration_sheet.png").string()));
        return int(ui::IDCANCEL);
    });
    // The last argument is the user's level. At 10 the name list has 32 entries; the catalog test
    // at the end shows 35 at level 100.
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_FALSE(dynamic);
    // 0.125 days times 24 is 3 hours.
    EXPECT_EQ(windowHours, L"3");
    EXPECT_EQ(instruments, L"'TLX62-A'");
    // Two instruments are offered, but the stored filter names only TLX62-A, so one is selected.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(firstName, L"Sample ID");
    // KV is stored with format 1, which the grid shows as text.
    EXPECT_EQ(kvFormat, L"Significant Figures");
    EXPECT_EQ(efflux, L"Efflux 1");
    EXPECT_EQ(effluxFormat, L""); // not a catalog row: no format choice
    EXPECT_EQ(settings.ToString(), before); // Cancel leaves the record untouched
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "report_configuration_sheet.png").string())).isNull());
}

TEST(ReportConfigSheetTest, OkStoresEveryPageWithColumnsInOrder) {
    CSampleRunConfig settings = stored();
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        CSampleRunConfigSheet& sheet = sheetOf(request);
        sheet.datePage().CheckRadioButton(1037, 1029, 1029);
        sheet.SetActivePage(1);
        sheet.samplePage().SetDlgItemText(1014, L"Jo,,Ann");
        sheet.samplePage().CheckDlgButton(1028, 1);
        sheet.SetActivePage(2);
        CReportPage& page = sheet.reportPage();
        CDataFormatList& list = page.list();
        // New last rows picked as "% KE" and as the range of the first ten effluxes, and the KV
        // precision changed to 6.
        list.EndEdit(list.rowCount(), 0, std::wstring(L"% KE"));
        // Row rowCount() is the prompt row below the stored ones. Ending an edit there adds a row:
        // "% KE" becomes row 5 and raises the count to 6, so this call addresses row 6.
        list.EndEdit(list.rowCount(), 0, std::wstring(L"{1,10}Efflux %d"));
        list.EndEdit(1, 1, std::wstring(L"6"));
        // Deleting Sample ID moves the rows below it up by one. It comes last so that row 1 still
        // means KV in the edit before it.
        list.DeleteRow(0);
        page.CheckDlgButton(CReportPage::kKinematicId, 0);
        page.SetDlgItemText(CReportPage::kKvEditId, L"0");
        page.SetDlgItemText(CReportPage::kKeEditId, L"5.5");
        return int(ui::IDOK);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    ASSERT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_TRUE(settings.dynamicUpdate());
    // The names are typed without quotes and stored with them; the gap between the two commas is
    // kept as an empty name.
    EXPECT_EQ(settings.Technicians, L"'Jo','','Ann'");
    EXPECT_TRUE(settings.ShowUnsuccessful);
    std::wstring ranged;
    // The single template row is stored as ten items, Efflux 1 to Efflux 10, each with the same
    // precision, format and units.
    for (int n = 1; n <= 10; ++n)
        ranged += L"[Efflux " + std::to_wstring(n) + L",2,0,(s)]";
    // Efflux 1 and Efflux 2 came in with format 0 but leave with an empty format field, because
    // the grid has no format for names outside the catalog. The template's items come last, as its
    // row was added last.
    EXPECT_EQ(settings.ReportItems,
              L"[KV,6,1,(mm2/s)][Temp,2,0,(F)][Efflux 1,1,,(s)][Efflux 2,1,,(s)][% KE,2,0,]" + ranged);
    EXPECT_FALSE(settings.ShowKinematic);
    // The value out of range doesn't hold the sheet open: OK still goes through and the stored
    // tolerance stays.
    EXPECT_DOUBLE_EQ(settings.MaxKvDifference, 0.35); // 0 is out of range
    EXPECT_DOUBLE_EQ(settings.MaxKePercent, 5.5);
}

TEST(ReportConfigSheetTest, NoReportItemsAndAnInvertedFixedWindowAreRefused) {
    CSampleRunConfig settings = stored();
    const std::wstring before = settings.ToString();
    std::vector<std::wstring> messages;
    // The hook is called for the message boxes as well as for the sheet. A refused OK brings the
    // sheet back with the next round number, so round 0 provokes the first message, round 1 the
    // second, and round 2 cancels.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            messages.push_back(request.text);
            return int(ui::IDOK);
        }
        CSampleRunConfigSheet& sheet = sheetOf(request);
        if (request.round == 0) {
            sheet.SetActivePage(2);
            CDataFormatList& list = sheet.reportPage().list();
            // rowCount() leaves out the prompt row, so the loop ends once the stored rows are
            // gone.
            while (list.rowCount() > 0)
                list.DeleteRow(0);
            return int(ui::IDOK);
        }
        if (request.round == 1) {
            // With the list empty, row 0 is the prompt row, so this adds KV. Without a report item
            // the first message would come again and the dates would not be reached.
            sheet.reportPage().list().EndEdit(0, 0, std::wstring(L"KV"));
            sheet.SetActivePage(0);
            sheet.datePage().SetDlgItemText(1030, L"2030"); // start year after the end
            return int(ui::IDOK);
        }
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    // The messages are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], L"No report items have been selected.");
    EXPECT_EQ(messages[1], L"The end time should be later than the start time.");
    // Neither refused OK may have written part of the pages to the record, and Cancel discards the
    // edits.
    EXPECT_EQ(settings.ToString(), before);
}

TEST(ReportColumnPageTest, CellsAreEditedInPlaceWithinTheirChoices) {
    CSampleRunConfig settings = stored();
    std::wstring precision, units;
    bool effluxRefused = false, nameOpened = false, clickOpened = false;
    int names = -1, narrow = 0, widened = 0;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // Anything but the sheet, such as an unexpected message box, is answered with OK so that
        // it never reaches the cast in sheetOf.
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDOK);
        CSampleRunConfigSheet& sheet = sheetOf(request);
        sheet.SetActivePage(2);
        CDataFormatList& list = sheet.reportPage().list();
        // KV's precision: 9 is outside 0 to 6 and refused, 5 is typed; Enter ends the edit. An
        // editor too narrow for its text widens as the digit is typed.
        EXPECT_TRUE(list.EditSubItem(1, CDataFormatList::kPrecision));
        ui::CWnd* editor = list.editor();
        EXPECT_NE(dynamic_cast<CInPlaceEdit*>(editor), nullptr);
        editor->SetWindowText(L"");
        // The editor is squeezed to 4 pixels so that any growth while typing can be measured.
        editor->widget()->resize(4, editor->widget()->height());
        narrow = editor->widget()->width();
        // Both keys are sent, but only the 5 may arrive: the editor drops the 9 as it is typed,
        // rather than correcting it when the edit ends.
        QTest::keyClicks(editor->widget(), "95");
        widened = editor->widget()->width();
        QTest::keyClick(editor->widget(), Qt::Key_Return);
        precision = list.GetItemText(1, CDataFormatList::kPrecision);
        EXPECT_EQ(list.editor(), nullptr);
        // A name outside the catalog's numeric rows has nothing to choose.
        effluxRefused = !list.EditSubItem(3, CDataFormatList::kUnits);
        // KV's units offer "(cSt)" and "(mm2/s)", dropped down.
        EXPECT_TRUE(list.EditSubItem(1, CDataFormatList::kUnits));
        // The pointer is tested by hand below because the lambda returns a value, which rules out
        // an ASSERT.
        auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor());
        EXPECT_NE(combo, nullptr);
        if (combo) {
            EXPECT_TRUE(combo->GetDroppedState());
            EXPECT_EQ(combo->GetCount(), 2);
            combo->SetCurSel(0);
            // end(false) keeps the choice and end(true) drops it. Entry 0 is "(cSt)", so the KV
            // units change from "(mm2/s)".
            combo->end(false);
        }
        units = list.GetItemText(1, CDataFormatList::kUnits);
        // The prompt row opens a name editor like a stored row does; it is dropped again below, so
        // no row is added.
        nameOpened = list.EditSubItem(list.rowCount(), CDataFormatList::kName);
        if (auto* names32 = dynamic_cast<CInPlaceComboBox*>(list.editor())) {
            names = names32->GetCount();
            names32->end(true);
        }
        // A first click makes a cell current, a second one edits it.
        list.OnCellClicked(2, CDataFormatList::kName);
        EXPECT_EQ(list.editor(), nullptr);
        list.OnCellClicked(2, CDataFormatList::kName);
        clickOpened = dynamic_cast<CInPlaceComboBox*>(list.editor()) != nullptr;
        if (auto* open = dynamic_cast<CInPlaceComboBox*>(list.editor()))
            open->end(true);
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(precision, L"5");
    EXPECT_GT(widened, narrow);
    EXPECT_TRUE(effluxRefused);
    EXPECT_EQ(units, L"(cSt)");
    EXPECT_TRUE(nameOpened);
    EXPECT_EQ(names, 32); // no SUS-at-VI names below service level
    EXPECT_TRUE(clickOpened);
}

// A user's clicks and keys on the grid and its drop-down list, in a shown and active sheet.
TEST(ReportColumnPageTest, AClickDropsTheListDownAndTheMouseOrTheKeysChooseFromIt) {
    CSampleRunConfig settings = stored();
    // Collects two things in turn: the prompt row's text after each of the three clicks, then the
    // names from row 5 down once all the choices are made.
    std::vector<std::wstring> lastRows;
    std::vector<bool> droppedAfterClick;
    std::wstring kvPrecision;
    int rowsAfterEscape = -1;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDOK);
        CSampleRunConfigSheet& sheet = shownReportPage(request);
        CDataFormatList& list = sheet.reportPage().list();
        auto* tree = qobject_cast<QTreeWidget*>(list.widget());
        // A click on the name of the last row ("Click here to add new item"): its list drops down
        // and nothing is stored yet.
        const auto clickLastRow = [&]() -> CInPlaceComboBox* {
            // The tree has one item more than rowCount(), and that last item is the prompt row.
            const QRect cell = tree->visualItemRect(tree->topLevelItem(list.rowCount()));
            // The viewport receives the mouse in a Qt item view, not the view itself. Ten pixels
            // in from the left edge falls in the name column.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
            settle();
            auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor());
            // Recorded before the editor is returned, so a click that opens nothing still leaves
            // its entry and shows up as false.
            droppedAfterClick.push_back(combo && combo->GetDroppedState());
            lastRows.push_back(list.GetItemText(list.rowCount(), CDataFormatList::kName));
            return combo;
        };
        // Down and Enter choose the entry after the one preselected.
        if (CInPlaceComboBox* combo = clickLastRow()) {
            // While the list is down, its view takes the keys, so they are sent there and not to
            // the combo box.
            QWidget* popup = combo->widget() ? qobject_cast<QComboBox*>(combo->widget())->view() : nullptr;
            // The first entry is preselected, so one step down gives catalog.name(1).
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
            settle();
        }
        // A click on "KV" in the list, scrolled to it, chooses it.
        if (CInPlaceComboBox* combo = clickLastRow()) {
            auto* box = qobject_cast<QComboBox*>(combo->widget());
            const QModelIndex kv = box->model()->index(combo->FindStringExact(-1, L"KV"), 0);
            // An entry scrolled out of sight has no place to click, so the list is scrolled before
            // the rectangle is taken.
            box->view()->scrollTo(kv);
            const QRect item = box->view()->visualRect(kv);
            QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, item.center());
            settle();
        }
        // The five stored rows are 0 to 4 and the first choice became row 5, so KV is row 6. Its
        // precision was never typed: 4 is the catalog's default.
        kvPrecision = list.GetItemText(6, CDataFormatList::kPrecision);
        // Escape leaves the last row as it was.
        if (CInPlaceComboBox* combo = clickLastRow()) {
            QTest::keyClick(qobject_cast<QComboBox*>(combo->widget())->view(), Qt::Key_Escape);
            settle();
        }
        // An editor still open after Escape gives -1, which can't match the expected 7 rows.
        rowsAfterEscape = list.editor() ? -1 : list.rowCount();
        // The bound is inclusive to take in the prompt row: rows 5 and 6 are the two new names and
        // row 7 is the prompt.
        for (int row = 5; row <= list.rowCount(); ++row)
            lastRows.push_back(list.GetItemText(row, CDataFormatList::kName));
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    const CReportItemCatalog catalog(10);
    const std::wstring prompt = L"Click here to add new item";
    EXPECT_EQ(droppedAfterClick, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(lastRows, (std::vector<std::wstring>{prompt, prompt, prompt, catalog.name(1), L"KV", prompt}));
    EXPECT_EQ(kvPrecision, L"4");
    EXPECT_EQ(rowsAfterEscape, 7);
}

// Real clicks on the KV row's cells and real keys: a click makes the clicked cell current, a click
// on the current cell opens its own editor, and once an editor ends by Enter or Escape the next
// Enter opens the current cell again instead of pressing the sheet's OK. The precision editor's
// range shows framed, on its own background, above the row beneath.
TEST(ReportColumnPageTest, ClicksAndEnterOpenTheEditorOfTheCellTheyAreOn) {
    CSampleRunConfig settings = stored();
    const std::wstring before = settings.ToString();
    // What the grid looks like after one click or key. The recorded steps are compared one by one
    // with the expected table below, so a new action needs an entry in both at the same place.
    struct Step {
        std::string what;
        bool sheetShown;
        std::string editor; // "edit", "combo" or "none"
        int entries;        // in the combo's list
        int row, column;    // the current cell
    };
    std::vector<Step> steps;
    std::wstring precision;
    bool labelFramed = false, labelFilled = false, labelOnTop = false, labelInGridFont = false;
    QRect labelBox, cellBox;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDOK);
        CSampleRunConfigSheet& sheet = shownReportPage(request);
        CDataFormatList& list = sheet.reportPage().list();
        auto* tree = qobject_cast<QTreeWidget*>(list.widget());
        const auto cellAt = [&](int row, int column) {
            QRect cell = tree->visualItemRect(tree->topLevelItem(row));
            // The item's rectangle spans all columns. The left edge is moved first because setLeft
            // keeps the right edge and so alters the width, which is then set to the column's own.
            cell.setLeft(tree->header()->sectionViewportPosition(column));
            cell.setWidth(tree->columnWidth(column));
            return cell;
        };
        const auto record = [&](const std::string& what) {
            // Editors open and close through queued events, so the state is read only after those
            // have run.
            settle();
            Step step{what, sheet.widget()->isVisible(), "none", 0, list.currentRow(), list.currentColumn()};
            if (dynamic_cast<CInPlaceEdit*>(list.editor())) {
                step.editor = "edit";
            } else if (auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor())) {
                step.editor = "combo";
                step.entries = combo->GetCount();
            }
            steps.push_back(step);
        };
        const auto click = [&](int row, int column, const std::string& what) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cellAt(row, column).center());
            record(what);
        };
        const auto key = [&](Qt::Key pressed, const std::string& what) {
            // Keys go wherever the focus really is. Once an editor closes, the focus has to be
            // back on the grid, or the next Enter would not reopen the cell.
            QWidget* target = QApplication::focusWidget();
            // A dropped list takes the keys itself, so its view is the target instead of the focus
            // widget.
            if (auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor()); combo && combo->GetDroppedState())
                target = qobject_cast<QComboBox*>(combo->widget())->view();
            QTest::keyClick(target, pressed);
            record(what);
        };
        using K = CDataFormatList::Column;
        click(1, K::kPrecision, "click precision");
        click(1, K::kPrecision, "click precision again");
        if (auto* edit = dynamic_cast<CInPlaceEdit*>(list.editor())) {
            cellBox = cellAt(1, K::kPrecision);
            // The cell's rectangle is in viewport coordinates. It is moved into the tree's, so
            // that it can be compared with the label's position.
            cellBox.moveTopLeft(tree->viewport()->mapTo(tree, cellBox.topLeft()));
            for (QLabel* label : tree->findChildren<QLabel*>()) {
                // The range label is found by its text, which is the 0 to 6 allowed for KV's
                // precision.
                if (label->text() != QStringLiteral("0 ... 6") || !label->isVisible())
                    continue;
                labelBox = label->geometry();
                labelFramed = label->frameShape() != QFrame::NoFrame && label->frameWidth() > 0;
                labelFilled = label->autoFillBackground();
                labelInGridFont = label->font() == tree->font();
                // childAt gives the topmost child at a point. The centre and a point 2 pixels
                // inside the lower right corner are both probed, so a label partly covered by
                // something else fails.
                labelOnTop = tree->childAt(labelBox.center()) == label &&
                             tree->childAt(labelBox.bottomRight() - QPoint(2, 2)) == label;
            }
            const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
            std::filesystem::create_directories(artifacts);
            // The picture has to be taken while the editor is open, before the digit is typed.
            tree->window()->grab().save(
                QString::fromStdString((artifacts / "report-columns-precision-range.png").string()));
            // The stored precision is 4 and the result must be 3, so the digit has to replace the
            // text in the editor.
            QTest::keyClicks(edit->widget(), "3");
        }
        key(Qt::Key_Return, "precision typed, Enter");
        precision = list.GetItemText(1, K::kPrecision);
        key(Qt::Key_Return, "Enter after Enter");
        key(Qt::Key_Escape, "Escape");
        key(Qt::Key_Return, "Enter after Escape");
        key(Qt::Key_Escape, "Escape again");
        click(1, K::kFormat, "click format");
        click(1, K::kFormat, "click format again");
        key(Qt::Key_Escape, "Escape in the format list");
        key(Qt::Key_Return, "Enter after the list's Escape");
        // Enter here takes the entry already current, so it closes the list without changing the
        // format.
        key(Qt::Key_Return, "Enter in the format list");
        key(Qt::Key_Return, "Enter after the list's Enter");
        key(Qt::Key_Escape, "Escape in the format list again");
        click(1, K::kUnits, "click units");
        click(1, K::kUnits, "click units again");
        key(Qt::Key_Escape, "Escape in the units list");
        // A first click on another row only moves the current cell, even after a series of edits
        // in the KV row.
        click(3, K::kName, "click a name");
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    using K = CDataFormatList::Column;
    const std::vector<Step> expected{
        {"click precision", true, "none", 0, 1, K::kPrecision},
        {"click precision again", true, "edit", 0, 1, K::kPrecision},
        {"precision typed, Enter", true, "none", 0, 1, K::kPrecision},
        {"Enter after Enter", true, "edit", 0, 1, K::kPrecision},
        {"Escape", true, "none", 0, 1, K::kPrecision},
        {"Enter after Escape", true, "edit", 0, 1, K::kPrecision},
        {"Escape again", true, "none", 0, 1, K::kPrecision},
        {"click format", true, "none", 0, 1, K::kFormat},
        {"click format again", true, "combo", 2, 1, K::kFormat},
        {"Escape in the format list", true, "none", 0, 1, K::kFormat},
        {"Enter after the list's Escape", true, "combo", 2, 1, K::kFormat},
        {"Enter in the format list", true, "none", 0, 1, K::kFormat},
        {"Enter after the list's Enter", true, "combo", 2, 1, K::kFormat},
        {"Escape in the format list again", true, "none", 0, 1, K::kFormat},
        {"click units", true, "none", 0, 1, K::kUnits},
        {"click units again", true, "combo", 2, 1, K::kUnits},
        {"Escape in the units list", true, "none", 0, 1, K::kUnits},
        {"click a name", true, "none", 0, 3, K::kName},
    };
    // The loop indexes both vectors, so a missing or extra step has to end the test here.
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Adds the step's name to any failure in the loop.
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(steps[i].sheetShown, expected[i].sheetShown);
        EXPECT_EQ(steps[i].editor, expected[i].editor);
        EXPECT_EQ(steps[i].entries, expected[i].entries);
        EXPECT_EQ(steps[i].row, expected[i].row);
        EXPECT_EQ(steps[i].column, expected[i].column);
    }
    EXPECT_EQ(precision, L"3");
    EXPECT_EQ(settings.ToString(), before); // OK never ran
    EXPECT_TRUE(labelFramed);
    EXPECT_TRUE(labelFilled);
    EXPECT_TRUE(labelOnTop);
    EXPECT_TRUE(labelInGridFont);
    EXPECT_EQ(labelBox.topLeft(), cellBox.topLeft() + QPoint(20, 17));
}

// The name picker drops a list of a few rows that scrolls, within the screen and in the same place
// for whichever entry is current, and shows the numbered templates by the names they stand for.
TEST(ReportColumnPageTest, TheNamePickerFitsTheScreenAndShowsNames) {
    CSampleRunConfig settings = stored();
    std::vector<QString> labels;
    std::vector<QRect> popups;
    QRect screen;
    std::wstring picked;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDOK);
        CSampleRunConfigSheet& sheet = shownReportPage(request);
        QWidget* window = sheet.widget();
        screen = window->screen()->availableGeometry();
        CDataFormatList& list = sheet.reportPage().list();
        // The same row opened with the first, a middle and the last entry current.
        for (int current : {0, 15, 31}) {
            // Each round opens the prompt row. That stays the same row only because the first two
            // rounds drop their choice and add nothing.
            EXPECT_TRUE(list.EditSubItem(list.rowCount(), CDataFormatList::kName));
            auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor());
            if (!combo)
                return int(ui::IDCANCEL);
            auto* box = qobject_cast<QComboBox*>(combo->widget());
            // The editor opens with its list already down. The list is closed, the entry set and
            // the list shown again, so that its position is worked out for the new current entry.
            box->hidePopup();
            combo->SetCurSel(current);
            box->showPopup();
            QCoreApplication::processEvents();
            // The view's window is the popup itself, a top-level window, so this rectangle is in
            // screen coordinates like the available area it is checked against.
            popups.push_back(box->view()->window()->geometry());
            // More names than rows: the list shows its scroll bar.
            EXPECT_TRUE(box->view()->verticalScrollBar()->isVisible()) << current;
            // The labels are the same in each round, so they are read once.
            if (labels.empty()) {
                for (int i = 0; i < box->count(); ++i)
                    labels.push_back(box->itemText(i));
            }
            if (current == 31) {
                // The label has an en dash between the numbers, not a hyphen.
                const int efflux = box->findText(QStringLiteral("Efflux 1\u201310"));
                EXPECT_GE(efflux, 0);
                combo->SetCurSel(efflux);
                combo->end(false);
                // Keeping the choice added a row, so the new name is one above the prompt row.
                picked = list.GetItemText(list.rowCount() - 1, CDataFormatList::kName);
            } else {
                combo->end(true);
            }
        }
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    ASSERT_EQ(labels.size(), 32u);
    for (const QString& label : labels)
        EXPECT_FALSE(label.contains(u'{') || label.contains(QStringLiteral("%d"))) << label.toStdString();
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), QStringLiteral("Efflux 1\u201320")) != labels.end());
    ASSERT_EQ(popups.size(), 3u);
    for (const QRect& popup : popups) {
        EXPECT_TRUE(screen.contains(popup)) << popup.top() << " " << popup.height();
        // All three popups must match the first in place and size, whether entry 0, 15 or 31 was
        // current.
        EXPECT_EQ(popup, popups[0]);
    }
    // The entry stands for its template, which the stored items expand.
    EXPECT_EQ(picked, L"{1,10}Efflux %d");
}

TEST(ReportConfigSheetTest, AltKeysTurnThePagesAndF1OpensTheirHelp) {
    std::vector<std::wstring> topics;
    // The hook holds a reference to the local vector, so it has to be removed before the test
    // ends.
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    CSampleRunConfig settings = stored();
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        CSampleRunConfigSheet& sheet = sheetOf(request);
        // Alt+R, Alt+S and Alt+D turn the pages; F1 asks the page shown for its help.
        const Qt::Key keys[] = {Qt::Key_D, Qt::Key_S, Qt::Key_R};
        for (int page = 0; page < 3; ++page) {
            // The active page is asked for again on each line, as the key before may have turned
            // it. Alt+D comes first, when the date page is already showing, and must stay there.
            QTest::keyClick(sheet.GetActivePage()->widget(), keys[page], Qt::AltModifier);
            EXPECT_EQ(sheet.GetActiveIndex(), page);
            QTest::keyClick(sheet.GetActivePage()->widget(), Qt::Key_F1);
        }
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    sheet.DoModal();
    ui::setHelpHook({});
    ASSERT_EQ(topics.size(), 3u);
    // Only the end of the path is compared, as the folder before it depends on where the help
    // files are.
    EXPECT_TRUE(topics[0].ends_with(L"/Orvanta.chm::/ORVANTA/Date_filter.htm")) << topics[0];
    // The comparison is case-sensitive, so the spelling of each help file's name counts.
    EXPECT_TRUE(topics[1].ends_with(L"/orvanta.chm::/ORVANTA/Sample_filter.htm"));
    EXPECT_TRUE(topics[2].ends_with(L"/TLXData.chm::/TLXData/Introduction.htm"));
}

TEST(ReportColumnPageTest, TheRowMenuInsertsAndDeletesOverTheNameColumnOnly) {
    CSampleRunConfig settings = stored();
    std::vector<std::vector<std::wstring>> menus;
    std::vector<std::wstring> names;
    bool nameEditorOpened = false;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // The menu request comes in while ShowRowMenu is running. Its answer is the ID of the
        // chosen command, which the list then carries out.
        if (request.kind == ui::ModalKind::PopupMenu) {
            ui::CMenu* menu = ui::CMenu::FromHandle(request.menu);
            std::vector<std::wstring> texts(2);
            for (int i = 0; i < 2; ++i)
                menu->GetMenuString(ui::UINT(i), texts[std::size_t(i)], ui::MF_BYPOSITION);
            menus.push_back(texts);
            // The texts were stored just before, so the count is 1 for the first menu, which picks
            // Insert New, and 2 for the second, which picks Delete.
            return int(menu->GetMenuItemID(menus.size() == 1 ? 0 : 1));
        }
        if (request.kind != ui::ModalKind::PropertySheet)
            return int(ui::IDOK);
        CSampleRunConfigSheet& sheet = sheetOf(request);
        sheet.SetActivePage(2);
        CDataFormatList& list = sheet.reportPage().list();
        // These two calls must bring up no menu. One that did would be counted, take the Insert
        // New meant for the KV row and break the count of 2 below.
        list.ShowRowMenu(1, CDataFormatList::kPrecision, 0, 0);       // not over the names
        list.ShowRowMenu(list.rowCount(), CDataFormatList::kName, 0, 0); // the last row
        list.ShowRowMenu(1, CDataFormatList::kName, 0, 0);            // Insert New above KV
        nameEditorOpened = dynamic_cast<CInPlaceComboBox*>(list.editor()) != nullptr;
        if (auto* combo = dynamic_cast<CInPlaceComboBox*>(list.editor())) {
            combo->SetCurSel(combo->FindStringExact(-1, L"RSD"));
            // Keeps RSD as the name of the inserted row 1, which pushes KV down to row 2.
            combo->end(false);
        }
        // Removing row 0 leaves RSD first, with KV, Temp and the two effluxes after it in their
        // old order.
        list.ShowRowMenu(0, CDataFormatList::kName, 0, 0); // Delete "Sample ID"
        for (int row = 0; row < list.rowCount(); ++row)
            names.push_back(list.GetItemText(row, CDataFormatList::kName));
        return int(ui::IDCANCEL);
    });
    CSampleRunConfigSheet sheet(settings, nullptr, listValues, 10);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (std::vector<std::wstring>{L"Insert New", L"Delete"}));
    EXPECT_TRUE(nameEditorOpened);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"RSD", L"KV", L"Temp", L"Efflux 1", L"Efflux 2"}));
}

TEST(ReportColumnPageTest, PickingANameFillsItsDefaultsAndServiceLevelSeesSusAtVi) {
    // The two catalogs differ only in the level passed in: 100 adds three names to the 32 that
    // level 10 sees.
    CReportItemCatalog technician(10), service(100);
    EXPECT_EQ(technician.nameCount(), 32);
    EXPECT_EQ(service.nameCount(), 35);
    EXPECT_EQ(service.name(34), L"SUS (VI=210)");
    bool refused = false;
    try {
        // Indexes run from 0 to 31 at this level, so 32 is the first one refused. It is a valid
        // name at service level.
        technician.name(32);
    } catch (InvalidException* error) {
        // The exception is thrown as a pointer, so whoever catches it has to delete it.
        delete error;
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(technician.defaultPrecision(L"KV"), 4);
    EXPECT_EQ(technician.defaultFormat(L"KV"), L"Significant Figures");
    EXPECT_EQ(technician.defaultUnits(L"KV"), L"(mm2/s)");
    // The range depends on the name: Temp allows 0 to 3, while KV allows 0 to 6.
    EXPECT_EQ(technician.precisionRange(L"Temp"), std::make_pair(0, 3));
    // Names like these can stand in the grid without a catalog row. They have no choices to offer,
    // which is why the units cell of an efflux row refuses to open.
    EXPECT_FALSE(technician.hasRow(L"Efflux 3"));
    EXPECT_FALSE(technician.hasRow(L"Sample ID"));
}

} // namespace
