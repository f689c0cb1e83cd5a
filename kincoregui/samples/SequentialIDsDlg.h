#pragma once

// "Assign Sequential Sample IDs": a starting number, an optional fixed width ("Use As Format"), a
// prefix and a suffix for a run of samples. After OK the caller asks for one identifier per sample
// (GetNextID, the last with last = true). The next starting number, the width setting, the last
// prefix and suffix and the ten most recent prefixes and suffixes are kept in the registry under
// "Sample ID Tracking". GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <memory>
#include <string>

namespace KV_COMMONGUI {

class ORVANTA_EXPORT SequentialIDsDlg : public platform::ui::CDialog {
public:
    static constexpr platform::ui::UINT kTemplateId = 6003;
    static constexpr int kStartId = 1051;
    static constexpr int kPrefixId = 1054;
    static constexpr int kSuffixId = 1055;
    static constexpr int kSpinId = 1056;
    static constexpr int kNumberId = 1057;
    static constexpr int kUseFormatId = 1058;
    // Entries kept in each recent list, and the longest entry the dialog lets the user type.
    static constexpr int kRecentEntries = 10;
    static constexpr int kAppendageLength = 6;
    static constexpr const wchar_t* kHelpTopic =
        L"orvanta.chm::/ORVANTA/Assigning_sequential_Sample_IDs_for_test_samples.htm";

    explicit SequentialIDsDlg(unsigned short count);
    ~SequentialIDsDlg() override;

    // Runs with this library's resources current.
    std::intptr_t DoModal() override;

    std::wstring GetPrefix() const { return m_prefixText; }
    std::wstring GetSuffix() const { return m_suffixText; }
    std::wstring GetNumberOfSamples() const { return m_numberText; }
    std::wstring GetNextID(bool last);

    bool OnInitDialog() override;

protected:
    void OnOK() override;

private:
    class CountEdit;
    void fillRecent(platform::ui::CComboBox& box, const wchar_t* key, const std::wstring& last);

    unsigned short m_count;
    std::unique_ptr<CountEdit> m_numberEdit;
    platform::ui::CSpinButtonCtrl m_spin;
    platform::ui::CComboBox m_prefixBox;
    platform::ui::CComboBox m_suffixBox;
    std::wstring m_numberText;
    std::wstring m_prefixText;
    std::wstring m_suffixText;
    std::wstring m_startText;
    int m_useFormat = 0;
    int m_width = 9;
    std::wstring m_maxText = std::wstring(9, L'9');
    int m_issued = 0;
};

} // namespace KV_COMMONGUI
