#include "platform/ui/ShellOpen.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <unistd.h>

#include <system_error>

namespace platform::ui {

int shellOpenFolder(const std::filesystem::path& path) {
    // "Service/" names the folder itself: a trailing separator would hide a file in its place.
    const std::filesystem::path folder = path.has_filename() ? path : path.parent_path();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (error || !std::filesystem::exists(status)) {
        if (error == std::errc::permission_denied)
            return kShellAccessDenied;
        return std::filesystem::exists(folder.parent_path(), error) ? kShellFileNotFound : kShellPathNotFound;
    }
    // Anything but a folder is refused, so that a file put in the folder's place is never run.
    if (!std::filesystem::is_directory(status))
        return kShellNoAssociation;
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return kShellAccessDenied;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    return QDesktopServices::openUrl(url) ? kShellOpened : kShellNoAssociation;
}

} // namespace platform::ui
