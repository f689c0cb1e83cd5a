// The error export's configuration sheet offscreen: its pages on the settings, the error filter
// page's lists and edits, the field buttons, and a picture of the sheet.

#include "plugins/export/errexport/CErrorPortsConfigSheet.h"

#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "hvxports/IPortManager.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace ui = platform::ui;

namespace {

// A port manager without ports: openPort gives null and portNames an empty list, so the sheet runs
// without any hardware.
class NoPorts : public HVXCMN::IPortManager {
public:
    void createPort(const std::wstring&, HVXCMN::HVXPortType) override {}
    HVXCMN::IPortTalker* openPort(const std::wstring&, HVXCMN::HVXPortType, HVXCMN::IPortWatcher&, unsigned) override {
        return nullptr;
    }
    void closeAllPorts() override {}
    std::vector<std::wstring> portNames(HVXCMN::HVXPortType) override { return {}; }
    void getPortState(const std::wstring&, std::wstring&) override {}
    unsigned getWatcherCount(const std::wstring&) override { return 0; }
    bool isAddressAvailable(const std::wstring&, unsigned) override { return true; }
    void closePort(const std::wstring&) override {}
    void removePortWatcher(const std::wstring&, HVXCMN::IPortWatcher&) override {}
    bool setMaxWatchers(const std::wstring&, unsigned) override { return true; }
    void setPortState(const std::wstring&, const std::wstring&) override {}
};

// The Errors table as the lists see it: sources, and the technicians of each source.
class ListValues {
public:
    // Keeps each query before answering it, so a test can check the statements the page made. A
    // technician query with bound values is one limited to sources and gets Jo alone; without
    // values it gets Jo and Ann. The empty strings are there for the page to drop.
    std::vector<std::wstring> operator()(const platform::database::BoundQuery& query) {
        queries.push_back(query);
        if (query.sql.find("DISTINCT InstrumentType") != std::string::npos)
            return {L"TLX62", L"", L"MiniLX", L"Error Export"};
        if (query.values.empty())
            return {L"Jo", L"Ann", L""};
        return {L"Jo"};
    }
    std::vector<platform::database::BoundQuery> queries;
};

class ErrorPortsConfigSheetTest : public frameworktest::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // One port, COM1, with the filters 'Jo' and 'TLX62'. The window of 0.041666666666667 days
        // is one hour, and the 0 after it turns the dynamic update off.
        m_settings.FromString(L"1\t\vCOM1\t\v9600,n,8,1,0\t\v1\t\vERRORS\r\n\t\v[ERR,%-20.20s]\r\n\t\vEND\t\v"
                              L"'Jo'\v'TLX62'\v01/01/2026 00:00:00\v01/31/2026 23:59:59\v0.041666666666667\v0\v1\v");
    }

    std::vector<std::wstring> selected(CErrorsFilterPage& page, int listId) {
        auto* list = page.GetDlgItemAs<ui::CListBox>(listId);
        std::vector<std::wstring> names;
        for (int index : list->GetSelItems())
            names.push_back(list->GetText(index));
        return names;
    }

    CErrexportConfig m_settings;
    NoPorts m_ports;
    // Shared with the callable that source() returns. The page holds its own std::function, so a
    // ListValues stored in it by value would record the queries where the test could not see them.
    std::shared_ptr<ListValues> m_lists = std::make_shared<ListValues>();
    ErrorListSource source() {
        return [lists = m_lists](const platform::database::BoundQuery& query) { return (*lists)(query); };
    }
};

} // namespace

TEST_F(ErrorPortsConfigSheetTest, TheSheetShowsTheErrorPageAndTheFieldButtons) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    std::vector<std::wstring> tabs;
    // The hook is called while DoModal runs and its return value becomes DoModal's result, so it
    // must be in place before the sheet is shown.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CErrorPortsConfigSheet*>(request.window);
        // Pages count from 0: the date filter, the error filter, the port output.
        sheet.SetActivePage(1);
        CErrorsFilterPage& page = sheet.errorPage();
        EXPECT_EQ(page.GetDlgItemText(CErrorsFilterPage::kSourcesEdit), L"'TLX62'");
        EXPECT_EQ(selected(page, CErrorsFilterPage::kSourceList), std::vector<std::wstring>{L"TLX62"});
        // The stored source TLX62 already limits this list when the page opens, and the stored
        // technician is selected in it.
        EXPECT_EQ(selected(page, CErrorsFilterPage::kTechnicianList), std::vector<std::wstring>{L"Jo"});
        // Empty values are never listed.
        EXPECT_EQ(page.GetDlgItemAs<ui::CListBox>(CErrorsFilterPage::kSourceList)->GetCount(), 3);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "errexport_error_page.png").string()));
        sheet.SetActivePage(2);
        // The error export fills sixteen buttons, indexes 0 to 15; the button at index 16 has no
        // field and must be hidden.
        EXPECT_EQ(sheet.outputPage().GetDlgItemText(CASCIIOutputPage::kButtonIds[0]), L"&a Error");
        EXPECT_EQ(sheet.outputPage().GetDlgItemText(CASCIIOutputPage::kButtonIds[15]), L"&w LF");
        EXPECT_FALSE(sheet.outputPage().GetDlgItem(CASCIIOutputPage::kButtonIds[16])->IsWindowVisible());
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "errexport_configuration_sheet.png").string()));
        return int(ui::IDCANCEL);
    });
    CErrorPortsConfigSheet sheet(m_settings, m_ports, nullptr, source());
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    // QImage is null for a file it cannot decode, so this shows that the picture was really
    // written.
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "errexport_configuration_sheet.png").string())).isNull());
}

TEST_F(ErrorPortsConfigSheetTest, ChosenSourcesAndTechniciansAreStoredQuoted) {
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CErrorPortsConfigSheet*>(request.window);
        sheet.SetActivePage(1);
        CErrorsFilterPage& page = sheet.errorPage();
        auto* sources = page.GetDlgItemAs<ui::CListBox>(CErrorsFilterPage::kSourceList);
        for (int i = 0; i < sources->GetCount(); ++i)
            sources->SetSel(i, sources->GetText(i) == L"MiniLX" || sources->GetText(i) == L"TLX62");
        // Selecting by code sends no notification, so it is sent here to run the page's handler as
        // a click would.
        sources->NotifyParent(ui::LBN_SELCHANGE);
        // The names follow the order of the list box, which puts MiniLX first although ListValues
        // gives TLX62 first.
        EXPECT_EQ(page.GetDlgItemText(CErrorsFilterPage::kSourcesEdit), L"MiniLX, TLX62");
        // New sources empty the technicians, whose list is read again for them.
        EXPECT_EQ(page.GetDlgItemText(CErrorsFilterPage::kTechniciansEdit), L"");
        // Lower case on purpose: the entry Jo is still found, as the page compares without regard
        // to case.
        page.SetDlgItemText(CErrorsFilterPage::kTechniciansEdit, L"jo");
        EXPECT_EQ(selected(page, CErrorsFilterPage::kTechnicianList), std::vector<std::wstring>{L"Jo"});
        return int(ui::IDOK);
    });
    CErrorPortsConfigSheet sheet(m_settings, m_ports, nullptr, source());
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    // The blank after the comma in the edit is not stored.
    EXPECT_EQ(m_settings.errorSources, L"'MiniLX','TLX62'");
    // The text is stored as typed, not in the spelling of the list entry.
    EXPECT_EQ(m_settings.technicians, L"'jo'");
    // The technicians of the chosen sources, as bound values.
    const auto& last = m_lists->queries.back();
    // The last query is the one made by the change of sources; neither the technicians edit nor
    // applying the page reads a list.
    EXPECT_NE(last.sql.find("IN (?, ?)"), std::string::npos);
    EXPECT_EQ(last.values.size(), 2u);
}

TEST_F(ErrorPortsConfigSheetTest, AStartedExportKeepsItsFilters) {
    // The started flag is what locks the page.
    m_settings.setFlag(CPortOutputConfig::kStarted, true);
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        // Message boxes come through the same hook and are answered first, because the cast below
        // holds only for a request whose window is the sheet.
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDOK);
        auto& sheet = *static_cast<CErrorPortsConfigSheet*>(request.window);
        sheet.SetActivePage(1);
        CErrorsFilterPage& page = sheet.errorPage();
        EXPECT_FALSE(page.GetDlgItem(CErrorsFilterPage::kSourceList)->IsWindowEnabled());
        EXPECT_TRUE(page.GetDlgItemAs<ui::CEdit>(CErrorsFilterPage::kSourcesEdit)->GetStyle() & ui::ES_READONLY);
        // A read-only edit refuses typing but still takes text set by code. The edit therefore
        // holds MiniLX when OK is pressed, and it is left to OnApply not to store it.
        page.SetDlgItemText(CErrorsFilterPage::kSourcesEdit, L"MiniLX");
        return int(ui::IDOK);
    });
    CErrorPortsConfigSheet sheet(m_settings, m_ports, nullptr, source());
    sheet.DoModal();
    // Both filters are compared, since the new sources text also empties the technicians edit, and
    // that must not be stored either.
    EXPECT_EQ(m_settings.errorSources, L"'TLX62'");
    EXPECT_EQ(m_settings.technicians, L"'Jo'");
}

TEST_F(ErrorPortsConfigSheetTest, ConfirmingTheSheetKeepsTheUpdateMode) {
    // Both modes are tried, since a sheet that set one fixed mode would pass with that mode alone.
    for (const bool dynamic : {true, false}) {
        m_settings.setFlag(CPortOutputConfig::kDynamicUpdate, dynamic);
        // Starts as the opposite of the expected value, so the check below fails if the hook never
        // gets to read the page.
        bool shownDynamic = !dynamic;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::MessageBox)
                return int(ui::IDOK);
            shownDynamic = static_cast<CErrorPortsConfigSheet*>(request.window)->datePage().IsDlgButtonChecked(1029);
            return int(ui::IDOK);
        });
        CErrorPortsConfigSheet sheet(m_settings, m_ports, nullptr, source());
        EXPECT_EQ(sheet.DoModal(), ui::IDOK);
        // This check covers the way from the settings to the page, the next one the way back when
        // the sheet is confirmed.
        EXPECT_EQ(shownDynamic, dynamic);
        EXPECT_EQ(m_settings.dynamicUpdate(), dynamic);
    }
}
