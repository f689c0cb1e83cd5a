/*
 * Collects the numbering scheme for a run of sample identifiers, keeps it in the registry and then
 * produces the numbers one at a time. OnInitDialog fills the controls from the stored values; OnOK
 * copies the controls into members, derives the highest number allowed and stores the start for
 * the next run. GetNextID works from those members alone, so it must follow OnOK and does not need
 * the window. OnOK and GetNextID both wrap past the highest number to 1, and must keep doing so
 * alike, or the stored start would not follow on from the last number issued.
 */
#include "kincoregui/samples/SequentialIDsDlg.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "appcore/common/CoreHelp.h"
#include "platform/system/Registry.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CNumberEdit.h"
#include "viscocommon/RegistryKey.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace ui = platform::ui;
namespace reg = platform::registry;

namespace KV_COMMONGUI {

namespace {

const std::vector<std::wstring> kTrackingPath{L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0",
                                              L"Sample ID Tracking"};
// Ends every stored entry, the last one included, so the number of separators is the number of
// entries.
constexpr wchar_t kSeparator = L'\x0001';
// Ten entries of the longest appendage with their separators: a full list must still read.
constexpr std::uint32_t kRecentLength =
    SequentialIDsDlg::kRecentEntries * (SequentialIDsDlg::kAppendageLength + 1);
constexpr std::uint32_t kNextStartLength = 21;

// When this returns false, readers fall back on defaults and writers skip saving, so the dialog
// still works without the registry.
bool openTrackingKey(RegistryKey& key, const wchar_t* subKey) {
    std::vector<std::wstring> path = kTrackingPath;
    path.emplace_back(subKey);
    return key.OpenPath(reg::kLocalMachine, path, true, reg::kKeyAllAccess) == reg::kSuccess;
}

std::wstring readRecent(const wchar_t* subKey) {
    RegistryKey key;
    std::wstring text;
    if (openTrackingKey(key, subKey) && key.QueryString(L"Appendages", text, kRecentLength) != reg::kSuccess)
        text.clear();
    return text;
}

// The decimal number a text begins with (blanks and a sign allowed), 0 when there is none.
long long valueOf(const std::wstring& text) { return std::wcstoll(text.c_str(), nullptr, 10); }

// The precision is a minimum number of digits: 7 with precision 3 gives "007", while 1234 with
// precision 3 stays "1234".
std::wstring formatNumber(long long n, int precision) {
    wchar_t buffer[64];
    std::swprintf(buffer, std::size(buffer), L"%.*lld", precision, n);
    return buffer;
}

// For blank text the forward search stops at the end and the backward one at the beginning, so the
// comparison fails and the result is empty.
std::wstring trimmedOfWhiteSpace(const std::wstring& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](wchar_t c) { return std::iswspace(c); });
    return first < last.base() ? std::wstring(first, last.base()) : std::wstring();
}

// Appends the entry to the stored list, keeping the ten most recent, oldest first.
void addRecent(const wchar_t* subKey, const std::wstring& entry) {
    std::wstring list = readRecent(subKey);
    list += entry;
    list += kSeparator;
    // Each call adds one entry, so dropping one is enough: an eleventh entry makes eleven
    // separators, and the text up to and including the first goes.
    if (std::count(list.begin(), list.end(), kSeparator) > SequentialIDsDlg::kRecentEntries)
        list.erase(0, list.find(kSeparator) + 1);
    RegistryKey key;
    if (openTrackingKey(key, subKey))
        key.SetString(L"Appendages", list, static_cast<std::uint32_t>(list.size()));
}

} // namespace

// Whole numbers of samples, strictly between 0 and the number of rows plus one.
class SequentialIDsDlg::CountEdit : public ui::CNumberEdit {
public:
    CountEdit() : CNumberEdit(1, 1, 0, 10) {}
    void setCount(unsigned short count) {
        m_integerDigits = 2;
        m_decimals = 0;
        m_minimum = 0;
        // The bounds themselves are excluded, so a count of 5 gives limits 0 and 6 and admits 1 to
        // 5.
        m_maximum = count + 1.0;
    }
};

SequentialIDsDlg::SequentialIDsDlg(unsigned short count)
    : CDialog(kTemplateId), m_count(count), m_numberEdit(std::make_unique<CountEdit>()) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // The help file lies with the program, wherever the current directory has moved.
        APPCORE::ShowCoreHelpTopic(kHelpTopic);
        return 1;
    });
}

// Defined here because the unique_ptr member needs the complete CountEdit to delete it, and the
// header only declares that class.
SequentialIDsDlg::~SequentialIDsDlg() = default;

std::intptr_t SequentialIDsDlg::DoModal() {
    TrayUiScope resources;
    return CDialog::DoModal();
}

bool SequentialIDsDlg::OnInitDialog() {
    TrayUiScope resources;
    CDialog::OnInitDialog();
    m_numberEdit->SubclassDlgItem(kNumberId, this);
    m_spin.SubclassDlgItem(kSpinId, this);
    m_prefixBox.SubclassDlgItem(kPrefixId, this);
    m_suffixBox.SubclassDlgItem(kSuffixId, this);

    m_spin.SetRange(1, m_count);
    m_spin.SetPos(m_count);
    m_numberEdit->setCount(m_count);
    SetDlgItemText(kNumberId, std::to_wstring(m_count));
    m_prefixBox.LimitText(kAppendageLength);
    m_suffixBox.LimitText(kAppendageLength);
    if (auto* start = GetDlgItemAs<ui::CEdit>(kStartId))
        start->SetLimitText(9);

    std::wstring nextStart = L"1";
    std::wstring lastPrefix;
    std::wstring lastSuffix;
    RegistryKey key;
    if (openTrackingKey(key, L"Next ID")) {
        if (key.QueryString(L"Next Start", nextStart, kNextStartLength) != reg::kSuccess)
            nextStart = L"1";
        std::uint32_t useFormat = 0;
        if (key.QueryDWORD(L"Use Format", useFormat) == reg::kSuccess)
            m_useFormat = useFormat ? 1 : 0;
        if (key.QueryString(L"Last Prefix", lastPrefix, kAppendageLength) != reg::kSuccess)
            lastPrefix.clear();
        if (key.QueryString(L"Last Suffix", lastSuffix, kAppendageLength) != reg::kSuccess)
            lastSuffix.clear();
        key.Close();
    }
    SetDlgItemText(kStartId, nextStart);
    CheckDlgButton(kUseFormatId, m_useFormat ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    fillRecent(m_prefixBox, L"ID Prefix", lastPrefix);
    fillRecent(m_suffixBox, L"ID Suffix", lastSuffix);
    return true;
}

void SequentialIDsDlg::fillRecent(ui::CComboBox& box, const wchar_t* key, const std::wstring& last) {
    const std::wstring list = readRecent(key);
    std::size_t begin = 0;
    for (std::size_t end; (end = list.find(kSeparator, begin)) != std::wstring::npos; begin = end + 1)
        box.AddString(list.substr(begin, end - begin));
    // With no last entry, or one missing from the list, nothing is selected.
    box.SetCurSel(last.empty() ? -1 : box.FindStringExact(-1, last));
}

void SequentialIDsDlg::OnOK() {
    m_numberText = GetDlgItemText(kNumberId);
    m_prefixText = m_prefixBox.GetWindowText();
    m_suffixText = m_suffixBox.GetWindowText();
    m_startText = trimmedOfWhiteSpace(GetDlgItemText(kStartId));
    m_useFormat = IsDlgButtonChecked(kUseFormatId) == ui::BST_CHECKED ? 1 : 0;
    // Without a starting number the format would have no digits and the first identifiers none.
    if (m_startText.empty())
        m_startText = L"1";
    // The width is taken after trimming, so leading zeros count but blanks do not: "0098" gives
    // four digits.
    if (m_useFormat)
        m_width = static_cast<int>(m_startText.size());
    // The highest number is all nines: "99" for width 2, nine nines when no format is used.
    m_maxText = std::wstring(m_useFormat ? static_cast<std::size_t>(m_width) : 9u, L'9');

    const long long maximum = valueOf(m_maxText);
    long long next = valueOf(m_numberText) + valueOf(m_startText);
    // Repeated because a long run can pass a narrow limit several times: start 5, 30 samples and
    // limit 9 give 35, then 26, 17 and 8. The check for a positive maximum keeps the loop from
    // running endlessly.
    while (maximum > 0 && next > maximum)
        next -= maximum;
    RegistryKey key;
    if (openTrackingKey(key, L"Next ID")) {
        const std::wstring nextText = formatNumber(next, m_useFormat ? m_width : 1);
        key.SetString(L"Next Start", nextText, static_cast<std::uint32_t>(nextText.size()));
        key.SetDWORD(L"Use Format", static_cast<std::uint32_t>(m_useFormat));
        key.SetString(L"Last Prefix", m_prefixText, static_cast<std::uint32_t>(m_prefixText.size()));
        key.SetString(L"Last Suffix", m_suffixText, static_cast<std::uint32_t>(m_suffixText.size()));
        key.Close();
    }
    // Only an entry not yet in the box is stored, so reusing one does not push another out of the
    // list.
    if (!m_prefixText.empty() && m_prefixBox.FindStringExact(-1, m_prefixText) == ui::CB_ERR)
        addRecent(L"ID Prefix", m_prefixText);
    if (!m_suffixText.empty() && m_suffixBox.FindStringExact(-1, m_suffixText) == ui::CB_ERR)
        addRecent(L"ID Suffix", m_suffixText);
    EndDialog(ui::IDOK);
}

// Returns the number only; the caller gets the prefix and suffix separately.
std::wstring SequentialIDsDlg::GetNextID(bool last) {
    long long n = valueOf(m_startText) + m_issued;
    ++m_issued;
    const bool wraps = n > valueOf(m_maxText);
    // The wrapped number becomes the new start, with one already issued. From "98" at width 2 the
    // calls give "98", "99", "01", and then 1 + 1 gives "02".
    if (wraps) {
        n = 1;
        m_issued = 1;
    }
    std::wstring id = formatNumber(n, m_useFormat ? m_width : 1);
    if (wraps)
        m_startText = id;
    // Resets the counter after the wrap has been handled, so a further run begins again at the
    // start text held by then.
    if (last)
        m_issued = 0;
    return id;
}

} // namespace KV_COMMONGUI
