#pragma once

// "Select Calibration Data": the stored calibrations of an instrument, one row per record (tube
// serial and temperature), and optionally a ".dat" file to write the chosen calibration into.

#include "kincoregui/controls/HVXListCtrl.h"
#include "platform/system/Export.h"
#include "platform/ui/CDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {
class TlxCalDataArchiveFilter;
}
namespace ORVANTA_CMN {
class IArchive;
}

namespace KV_COMMONGUI {

class ORVANTA_EXPORT PrintCalSelDialog : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplateId = 3058;

    // The filter stays the caller's. archive: the calibration archive (the factory's when empty);
    // folder: where the proposed file goes (the database directory when empty).
    explicit PrintCalSelDialog(KV_COMMON::TlxCalDataArchiveFilter& filter,
                               std::shared_ptr<ORVANTA_CMN::IArchive> archive = {}, std::wstring folder = {});

    // Inside this library's resources.
    std::intptr_t DoModal() override;

    bool OnInitDialog() override;
    void OnOK() override;

    const std::wstring& selectedTube() const { return m_selectedTube; }
    const std::wstring& selectedTemperature() const { return m_selectedTemperature; }
    const std::wstring& fileName() const { return m_fileName; }

private:
    void onSaveToFile();
    int selectedRow() const;

    HVXListCtrl m_list;
    KV_COMMON::TlxCalDataArchiveFilter& m_filter;
    std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
    std::wstring m_folder;
    std::vector<std::wstring> m_keys;
    std::wstring m_selectedTube;
    std::wstring m_selectedTemperature;
    std::wstring m_fileName;
};

} // namespace KV_COMMONGUI
