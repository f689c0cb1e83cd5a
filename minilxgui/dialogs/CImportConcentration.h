#pragma once

// "Import Concentration": the polymer editors ask for a sample bottle's index and the file a balance
// or sample-preparation system wrote, and take the bottle's concentration and the file's path back.
// A file that cannot be opened or that holds no entry for the bottle is said, and the dialog stays.
// Modal, GUI thread.

#include "platform/ui/CDialog.h"

#include <memory>
#include <string>

class CNumEdit;

namespace MINI_LX {

class ORVANTA_EXPORT CImportConcentration : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3030, kStrCannotOpen = 311, kStrNoSuchBottle = 312;
    static constexpr int kIndex = 1103, kFile = 1104, kBrowse = 1105;

    // path: the last import's file, shown to start with.
    explicit CImportConcentration(std::wstring path, platform::ui::CWnd* parent = nullptr);
    ~CImportConcentration() override;

    // Under the module's resources.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

    // The concentration times 100 with four decimals; valid after OK.
    std::wstring GetConcentrationText() const;
    double Concentration() const { return m_concentration; }
    std::wstring GetImportPath() const { return m_path; }

private:
    void Refuse(int id);

    std::wstring m_path;
    double m_concentration = 0.0;
    std::unique_ptr<CNumEdit> m_index;
};

} // namespace MINI_LX
