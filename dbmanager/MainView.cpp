/*
 * Ties the form's five buttons to the main frame's commands: the constructor registers a click
 * handler for each, and OnInitialUpdate attaches the button objects and their pictures.
 */
#include "dbmanager/MainView.h"

#include "dbmanager/CMainFrame.h"

namespace DBMANAGER {

namespace {

constexpr unsigned kDisabledPicture = 144;

struct ButtonPicture {
    int id;
    unsigned picture;
};
constexpr ButtonPicture kPictures[] = {
    {MainView::kDirectoryButton, 139}, {MainView::kArchiveButton, 138}, {MainView::kImportButton, 140},
    {MainView::kRepairButton, 142},    {MainView::kHelpButton, 141},
};

} // namespace

MainView::MainView() : CFormView(kTemplateId) {
    // The clicks reach this view, their parent; the commands are the frame's.
    const auto toFrame = [this](void (CMainFrame::*command)()) {
        return [this, command] {
            // Looked up at each click, since the view need not have its parent while it is
            // constructed; under a parent of another type the click does nothing.
            if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
                (frame->*command)();
        };
    };
    onCommand(kDirectoryButton, toFrame(&CMainFrame::SelectDatabaseDirectory));
    onCommand(kArchiveButton, toFrame(&CMainFrame::ArchiveOldData));
    onCommand(kImportButton, toFrame(&CMainFrame::ImportArchive));
    onCommand(kRepairButton, toFrame(&CMainFrame::RepairAndCompact));
    onCommand(kHelpButton, toFrame(&CMainFrame::ShowHelp));
}

void MainView::OnInitialUpdate() {
    // m_buttons holds five elements, so a sixth row in kPictures needs a larger array there.
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
        m_buttons[i].SubclassDlgItem(kPictures[i].id, this);
        m_buttons[i].SetPictures(kPictures[i].picture, kDisabledPicture);
    }
}

} // namespace DBMANAGER
