/*
 * Drives the dialog that numbers samples through scripted modal runs and checks both the
 * identifiers it hands out and what it leaves in the registry. The helper number() fills in the
 * controls, answers OK and then draws the identifiers from the closed dialog, while stored() reads
 * back values under the tracking key. The registry is the state that links one run to the next, so
 * the fixture deletes that key before each test, and the order of runs inside a test matters.
 */
#include "kincoregui/samples/SequentialIDsDlg.h"

#include "TrayUiTestSupport.h"

#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/ShowHelp.h"
#include "viscocommon/RegistryKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ui = platform::ui;
namespace reg = platform::registry;
using KV_COMMONGUI::SequentialIDsDlg;

namespace {

// Names the same key that SetUp deletes as one string. The two must stay in step, or values from
// an earlier test would be read.
const std::vector<std::wstring> kTracking{L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0", L"Sample ID Tracking"};

// A key or value that cannot be read comes back as a marker text, so a failed expectation shows it
// instead of an empty string.
std::wstring stored(const wchar_t* key, const wchar_t* value) {
    RegistryKey open;
    std::vector<std::wstring> path = kTracking;
    path.emplace_back(key);
    std::wstring text;
    if (open.OpenPath(reg::kLocalMachine, path, false, reg::kKeyRead) != reg::kSuccess ||
        open.QueryString(value, text, 200) != reg::kSuccess)
        return L"<none>";
    return text;
}

class SequentialIDsDlgTest : public traytest::ScriptedUiTest {
protected:
    void SetUp() override {
        // The parent key must open with full access before the subtree below it is dropped. The
        // result of deleteTree is not checked, as there may be no subtree yet.
        RegistryKey key;
        ASSERT_EQ(key.OpenPath(reg::kLocalMachine, {L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0"}, true,
                               reg::kKeyAllAccess),
                  reg::kSuccess);
        key.Close();
        reg::deleteTree(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Sample ID Tracking");
    }

    struct Entry {
        std::wstring start;
        bool format = false;
        std::wstring prefix;
        std::wstring suffix;
    };

    // Runs the dialog for count rows with the entry and hands out count identifiers.
    std::vector<std::wstring> number(unsigned short count, const Entry& entry, std::vector<std::wstring>* offered = nullptr) {
        SequentialIDsDlg dialog(count);
        // The script runs inside DoModal, so the arguments it captures by reference are still
        // alive.
        m_dialogScript = [&](ui::ModalRequest& request) {
            ui::CWnd& window = *request.window;
            // Read before the fields are overwritten, so these are the dialog's own proposals: the
            // prefixes first, the starting number as the last element.
            if (offered) {
                auto* prefixes = window.GetDlgItemAs<ui::CComboBox>(SequentialIDsDlg::kPrefixId);
                for (int i = 0; i < prefixes->GetCount(); ++i)
                    offered->push_back(prefixes->GetLBText(i));
                offered->push_back(L"start " + window.GetDlgItemText(SequentialIDsDlg::kStartId));
            }
            window.SetDlgItemText(SequentialIDsDlg::kStartId, entry.start);
            window.CheckDlgButton(SequentialIDsDlg::kUseFormatId, entry.format ? ui::BST_CHECKED : ui::BST_UNCHECKED);
            window.GetDlgItemAs<ui::CComboBox>(SequentialIDsDlg::kPrefixId)->SetWindowText(entry.prefix);
            window.GetDlgItemAs<ui::CComboBox>(SequentialIDsDlg::kSuffixId)->SetWindowText(entry.suffix);
            return ui::IDOK;
        };
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_EQ(dialog.GetNumberOfSamples(), std::to_wstring(count));
        std::vector<std::wstring> ids;
        // GetNextID is told which call is the last: for a count of 3 the flag is false, false,
        // true.
        for (unsigned short n = 1; n <= count; ++n)
            ids.push_back(dialog.GetPrefix() + dialog.GetNextID(n == count) + dialog.GetSuffix());
        return ids;
    }

    std::vector<std::wstring> storedPrefixes() {
        std::vector<std::wstring> list;
        const std::wstring text = stored(L"ID Prefix", L"Appendages");
        // Each stored prefix ends with the character 1, so LOT followed by it gives one element.
        // Text without that character, such as the marker from stored(), gives an empty list.
        std::size_t begin = 0;
        for (std::size_t end; (end = text.find(L'\x0001', begin)) != std::wstring::npos; begin = end + 1)
            list.push_back(text.substr(begin, end - begin));
        return list;
    }
};

TEST_F(SequentialIDsDlgTest, NumbersWithWidthWrapAndTheNextStart) {
    struct Case {
        Entry entry;
        unsigned short count;
        std::vector<std::wstring> ids;
        std::wstring nextStart;
    };
    // With the format on, the width of the typed start is kept: 98 has two digits, so 99 is
    // followed by 01, whereas 098 has room for 100. With it off, leading zeros are dropped and the
    // numbers run to 999999999 before they return to 1. The stored start is the number after the
    // last one handed out.
    const Case cases[] = {
        {{L"098", true, L"", L""}, 3, {L"098", L"099", L"100"}, L"101"},
        {{L"98", true, L"", L""}, 4, {L"98", L"99", L"01", L"02"}, L"03"},
        {{L"007", false, L"", L""}, 3, {L"7", L"8", L"9"}, L"10"},
        {{L"999999998", false, L"", L""}, 3, {L"999999998", L"999999999", L"1"}, L"2"},
        {{L"5", false, L"AB-", L"/X"}, 2, {L"AB-5/X", L"AB-6/X"}, L"7"},
        // Without a starting number the format still has a digit: never an empty identifier.
        {{L"", true, L"", L""}, 3, {L"1", L"2", L"3"}, L"4"},
        {{L"  ", true, L"", L""}, 1, {L"1"}, L"2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.entry.start.begin(), c.entry.start.end()));
        EXPECT_EQ(number(c.count, c.entry), c.ids);
        EXPECT_EQ(stored(L"Next ID", L"Next Start"), c.nextStart);
    }
}

TEST_F(SequentialIDsDlgTest, TheNextRunProposesWhatThisOneLeft) {
    // Hands out 41 and 42, so the next run must propose 43.
    number(2, {L"41", true, L"LOT", L""});
    std::vector<std::wstring> offered;
    number(1, {L"43", true, L"lot", L""}, &offered);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"LOT", L"start 43"}));
    // A prefix that differs only in case is not stored again.
    EXPECT_EQ(storedPrefixes(), (std::vector<std::wstring>{L"LOT"}));
}

TEST_F(SequentialIDsDlgTest, RecentPrefixesKeepTheTenLatestOfFullLength) {
    // The zeros pad n to three digits, PRE001 to PRE011, so a shortened prefix would show in the
    // comparison.
    for (int n = 1; n <= 11; ++n)
        number(1, {L"1", false, L"PRE" + std::wstring(n < 10 ? L"00" : L"0") + std::to_wstring(n), L""});
    // The eleventh prefix pushes out PRE001; the others stay in order from oldest to newest.
    std::vector<std::wstring> expected;
    for (int n = 2; n <= 11; ++n)
        expected.push_back(L"PRE" + std::wstring(n < 10 ? L"00" : L"0") + std::to_wstring(n));
    EXPECT_EQ(storedPrefixes(), expected);

    std::vector<std::wstring> offered;
    number(1, {L"1", false, L"", L""}, &offered);
    offered.pop_back(); // the starting number
    EXPECT_EQ(offered, expected);
}

TEST_F(SequentialIDsDlgTest, HelpComesFromTheProgramsFolder) {
    std::vector<std::wstring> topics;
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    const std::filesystem::path previous = std::filesystem::current_path();
    // A different current folder shows that the topic path is built from the program folder and
    // not from wherever the process stands.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    SequentialIDsDlg dialog(3);
    m_dialogScript = [&](ui::ModalRequest& request) {
        EXPECT_EQ(request.window->SendMessage(ui::WM_COMMANDHELP, 0, 0), 1);
        return ui::IDCANCEL;
    };
    dialog.DoModal();
    // Folder and hook are put back before the ASSERT below, which would leave the test early.
    std::filesystem::current_path(previous);
    ui::setHelpHook({});
    ASSERT_EQ(topics.size(), 1u);
    const std::filesystem::path folder = platform::paths::programFolder();
    // rfind with position 0 can match only at the start, so this is a starts-with check.
    EXPECT_EQ(topics[0].rfind(folder.wstring(), 0), 0u) << std::string(topics[0].begin(), topics[0].end());
    EXPECT_NE(topics[0].find(L"Assigning_sequential_Sample_IDs_for_test_samples.htm"), std::wstring::npos);
}

} // namespace
