/*
 * Asks for a file or a folder, through the modal hook if one is installed and through QFileDialog
 * otherwise. CFileDialog::DoModal keeps the chosen path, and the getters take their parts from it,
 * so they mean something only after IDOK. BrowseForFolder does the same for folders in one call
 * and returns the path directly.
 */
#include "platform/ui/CFileDialog.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UserLanguage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace platform::ui {

namespace {

// A null result is possible when there is neither a parent nor a main window; the dialog then
// opens without an owner.
QWidget* parentWidget(CWnd* parent) {
    if (CWnd* top = parent ? parent->GetTopLevelParent() : nullptr)
        return top->widget();
    return AfxGetMainWnd() ? AfxGetMainWnd()->widget() : nullptr;
}

} // namespace

// The texts are copied, but the parent is only pointed to and must still exist when DoModal runs.
CFileDialog::CFileDialog(bool openFileDialog, std::wstring_view defaultExtension, std::wstring_view fileName,
                         DWORD flags, std::wstring_view filter, CWnd* parent)
    : m_open(openFileDialog), m_extension(defaultExtension), m_fileName(fileName), m_flags(flags),
      m_filter(filter), m_parent(parent) {}

std::wstring CFileDialog::qtFilter(std::wstring_view windowsFilter) {
    // The parts come in pairs of name and patterns. "Text Files (*.txt)|*.txt|All Files
    // (*.*)|*.*||" splits into six, the last two empty, and the empty name at index 4 ends the
    // loop. The result is "Text Files (*.txt) (*.txt);;All Files (*.*) (*)".
    const QStringList parts = toQ(windowsFilter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // For Qt "*.*" matches only names with a dot, so files without an extension would be
            // missing.
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;")).toStdWString();
}

std::intptr_t CFileDialog::DoModal() {
    QString chosen;
    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::FileDialog;
        request.flags = m_open ? 1 : 0;
        request.text = m_filter;
        // The hook starts with the preset name and may replace it; IDOK with an empty path counts
        // as cancelled. The flags for existing files and overwriting are not looked at on this
        // way.
        request.path = m_fileName;
        request.caption = m_title;
        if (callModalHook(request) != IDOK || request.path.empty())
            return IDCANCEL;
        chosen = QString::fromStdWString(request.path);
    } else {
        useUserLanguageInQtDialogs();
        QFileDialog dialog(parentWidget(m_parent), toQ(m_title), toQ(m_directory));
        dialog.setNameFilter(QString::fromStdWString(qtFilter(m_filter)));
        dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(m_open && (m_flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                   : QFileDialog::AnyFile);
        // Qt's option is the negative of the Windows flag: it turns the question off, so it is set
        // when OFN_OVERWRITEPROMPT is missing.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_flags & OFN_OVERWRITEPROMPT));
        if (!m_fileName.empty())
            dialog.selectFile(toQ(m_fileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return IDCANCEL;
        chosen = dialog.selectedFiles().first();
    }
    // Only for saving and only without a suffix: with "txt" as the default, "report" becomes
    // "report.txt" and "report.v2" stays.
    if (!m_open && !m_extension.empty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += u'.' + toQ(m_extension);
    // Reached only on success, so a cancelled run leaves the path of an earlier one.
    m_path = chosen.toStdWString();
    return IDOK;
}

std::wstring CFileDialog::GetFileName() const {
    return QFileInfo(toQ(m_path)).fileName().toStdWString();
}
std::wstring CFileDialog::GetFileExt() const {
    return QFileInfo(toQ(m_path)).suffix().toStdWString();
}
std::wstring CFileDialog::GetFileTitle() const {
    // Only the last suffix is cut: "a.tar.gz" has the title "a.tar" and the extension "gz".
    return QFileInfo(toQ(m_path)).completeBaseName().toStdWString();
}
std::wstring CFileDialog::GetFolderPath() const {
    return QFileInfo(toQ(m_path)).absolutePath().toStdWString();
}

std::optional<std::wstring> BrowseForFolder(CWnd* parent, std::wstring_view title,
                                            std::wstring_view initialFolder, std::wstring_view acceptLabel) {
    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::FolderDialog;
        request.caption = std::wstring(title);
        // A hook that answers IDOK and leaves the path alone accepts the initial folder.
        request.path = std::wstring(initialFolder);
        request.text = std::wstring(acceptLabel);
        if (callModalHook(request) != IDOK || request.path.empty())
            return std::nullopt;
        return request.path;
    }
    useUserLanguageInQtDialogs();
    QFileDialog dialog(parentWidget(parent), toQ(title), toQ(initialFolder));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt honours this option only in Directory mode, which is set just before.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptLabel.empty())
        dialog.setLabelText(QFileDialog::Accept, toQ(acceptLabel));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdWString();
}

} // namespace platform::ui
