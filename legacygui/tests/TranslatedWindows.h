#pragma once

// The family's catalogue windows in the user's language, for any model's configuration-view fixture
// (ConfigViewTest or one derived from it): each window opened on the fixture's driver is checked for
// texts its controls cut, and drawn into the artifacts folder.

#include "appcore/frames/CChildFrame.h"
#include "legacygui/tests/ConfigViewTest.h"
#include "platform/system/Resources.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

namespace LX_41::test {

struct CatalogueWindow {
    int catalogueId;
    const char* name; // of the picture
};

template <class Fixture>
class TranslatedWindows : public Fixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        Fixture::SetUp();
        this->m_services->level = CTrayViscometer::kService;
        platform::resources::setLanguageOverride(GetParam());
    }
    void TearDown() override {
        platform::resources::setLanguageOverride("");
        Fixture::TearDown();
    }
    // Opens, checks and closes each window in turn; pictures are "<model>_window_<name>.<language>.png".
    void expectNoTextCut(const std::vector<CatalogueWindow>& windows) {
        const std::string language = GetParam();
        // The monitor's self test and the like may bring a message on a scripted instrument.
        platform::ui::ScopedModalHook answers([](platform::ui::ModalRequest&) { return int(platform::ui::IDOK); });
        std::wstring model = this->m_driver->Profile().model;
        for (wchar_t& c : model)
            c = wchar_t(std::towlower(c));
        for (const CatalogueWindow& window : windows) {
            SCOPED_TRACE(window.name);
            this->m_action.reset(this->m_driver->createAction(window.catalogueId));
            auto* client = dynamic_cast<CViewAction*>(this->m_action.get());
            ASSERT_TRUE(client);
            // The monitor asks for its self test as it opens: the instrument's time runs meanwhile.
            long created = 0;
            RunWithVirtualTime(*this->m_clock, [&] { created = client->performCreation(); });
            auto handle = reinterpret_cast<platform::ui::HWND>(static_cast<std::intptr_t>(created));
            auto* frame = handle ? dynamic_cast<CChildFrame*>(platform::ui::CWnd::FromHandle(handle)) : nullptr;
            ASSERT_TRUE(frame);
            QApplication::processEvents();
            EXPECT_EQ(platform::ui::layoutFaults(frame->widget()), std::vector<std::string>{});
            if (language == "ru") {
                EXPECT_EQ(frame->GetTitle().find(L"Unsaved"), std::wstring::npos) << "the caption";
            }
            this->saveImage(*frame, std::string(model.begin(), model.end()) + "_window_" + window.name + "." +
                                        language + ".png");
            frame->DestroyWindow();
            ASSERT_TRUE(guitest::pumpUntil([&] { return this->childCount() == 0; }));
            this->m_action.reset();
        }
    }
};

} // namespace LX_41::test
