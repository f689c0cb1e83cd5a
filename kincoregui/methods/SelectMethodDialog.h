#pragma once

// "Select Method": a tube of the instrument and one of that tube's test methods, chosen from the
// methods the instrument lists for a classification ("Method", with option words after a TAB).

#include "framework/ItemDescription.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace KV_COMMONGUI {

class IInterimViscometerInstrument;

class ORVANTA_EXPORT SelectMethodDialog : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplateId = 6000;
    static constexpr int kTubeListId = 6001;
    static constexpr int kMethodListId = 6002;

    // filter: option words of the method list ("Remove Null Method", ...), empty for every method.
    SelectMethodDialog(IInterimViscometerInstrument& instrument, const std::wstring& filter,
                       platform::ui::CWnd* parent = nullptr);

    // Inside this library's resources.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override;

    ORVANTA_CMN::ItemDescription getSelectedMethodDescription() const { return m_selected; }
    std::uint8_t getSelectedTrayIndex() const { return m_selectedTrayIndex; }
    const std::wstring& classification() const { return m_classification; }

private:
    void OnSelChangeTrayID();
    void fillMethods(std::uint8_t tube);

    ORVANTA_CMN::ItemDescription m_selected;
    std::vector<std::vector<ORVANTA_CMN::ItemDescription>> m_methods;
    std::uint8_t m_selectedTrayIndex = 0;
    KV_COMMON::IKinematicInstrument& m_driver;
    std::wstring m_classification;
};

} // namespace KV_COMMONGUI
