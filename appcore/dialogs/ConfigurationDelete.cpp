/*
 * Puts the name into the question, asks, and only then deletes the record whose ID joins name and
 * type with a dot.
 */
#include "appcore/dialogs/ConfigurationDelete.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/database/AnalysisArchive.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

namespace ui = platform::ui;

namespace APPCORE {

namespace {

constexpr unsigned kConfirmDeleteString = 260; // Are you sure you want to delete "%1"?

} // namespace

std::wstring configurationId(const std::wstring& name, const std::wstring& type) {
    return name + L"." + type;
}

bool confirmAndDeleteConfiguration(AnalysisArchive& archive, const std::wstring& name,
                                   const std::wstring& type) {
    std::wstring question = LoadCoreString(kConfirmDeleteString);
    // The search resumes after the inserted name, so a name that itself holds "%1" is not expanded
    // again, which would never end: for "a%1" inserted at 10, it goes on at 13.
    for (std::size_t at = question.find(L"%1"); at != std::wstring::npos;
         at = question.find(L"%1", at + name.size())) {
        question.replace(at, 2, name);
    }
    if (ui::AfxMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return false;
    try {
        archive.deleteState(configurationId(name, type));
    } catch (const ArchiveException& error) {
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        return false;
    }
    return true;
}

} // namespace APPCORE
