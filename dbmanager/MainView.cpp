#include "dbmanager/MainView.h"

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

void MainView::OnInitialUpdate() {
    for (std::size_t i = 0; i < std::size(kPictures); ++i) {
        m_buttons[i].SubclassDlgItem(kPictures[i].id, this);
        m_buttons[i].SetPictures(kPictures[i].picture, kDisabledPicture);
    }
}

} // namespace DBMANAGER
