#pragma once

// The common open and save dialogs. The filter is in the Windows form
// "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"; "*.*" matches every file. A saved name without
// an extension gets the default one. With the test hook installed, the hook chooses (ModalHook.h).

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class CWnd;

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

class ORVANTA_EXPORT CFileDialog {
public:
    CFileDialog(bool openFileDialog, std::wstring_view defaultExtension = {}, std::wstring_view fileName = {},
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, std::wstring_view filter = {},
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    virtual std::intptr_t DoModal(); // IDOK or IDCANCEL
    void SetInitialDirectory(std::wstring_view directory) { m_directory = directory; }
    void SetTitle(std::wstring_view title) { m_title = title; }

    std::wstring GetPathName() const { return m_path; }
    std::wstring GetFileName() const;  // name and extension
    std::wstring GetFileExt() const;   // without the dot
    std::wstring GetFileTitle() const; // name without extension
    std::wstring GetFolderPath() const;

    // The Qt form of a Windows filter (internal, tested).
    static std::wstring qtFilter(std::wstring_view windowsFilter);

private:
    bool m_open;
    std::wstring m_extension;
    std::wstring m_fileName;
    DWORD m_flags;
    std::wstring m_filter;
    CWnd* m_parent;
    std::wstring m_directory;
    std::wstring m_title;
    std::wstring m_path;
};

// The folder chooser, showing folders only; nothing when cancelled. acceptLabel, when given, names
// its OK button (the test hook receives it as request.text).
ORVANTA_EXPORT std::optional<std::wstring> BrowseForFolder(CWnd* parent, std::wstring_view title,
                                                           std::wstring_view initialFolder = {},
                                                           std::wstring_view acceptLabel = {});

} // namespace platform::ui
