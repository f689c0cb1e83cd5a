#pragma once

// The archive options (dialog 130), asked after the archive file has been chosen: the newest time to
// archive and whether the archived rows leave the working database (unchecked at first).

#include "platform/ui/CDialog.h"

#include <QDateTime>

namespace DBMANAGER {

class CArchiveDlg : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplateId = 130;
    static constexpr int kCutoffPicker = 500;
    static constexpr int kRemoveBox = 1003;
    // Two blanks before the hour.
    static constexpr wchar_t kCutoffFormat[] = L"MMM d yyyy  h:mm tt";

    explicit CArchiveDlg(platform::ui::CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    QDateTime cutoff() const { return m_cutoff; }
    bool removeFromWorking() const { return m_remove; }

private:
    QDateTime m_cutoff;
    bool m_remove = false;
};

// The cut-off as the database stores times: "YYYY-MM-DD HH:MM:SS", with a four-digit year.
std::string cutoffText(const QDateTime& time);

} // namespace DBMANAGER
