/*
 * Joins the program folder and the topic into one path, then gives it straight to the viewer or
 * lends it to the application object, whose help call takes no path argument.
 */
#include "appcore/common/CoreHelp.h"

#include "appcore/common/TextConversion.h"
#include "platform/system/Paths.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShowHelp.h"

#include <utility>

namespace APPCORE {

std::wstring CoreHelpTopicPath(std::wstring_view topic) {
    std::wstring path = fromUtf8(platform::paths::programFolder().string());
    path += L'/';
    path += topic;
    return path;
}

void ShowCoreHelpTopic(std::wstring_view topic) {
    const std::wstring path = CoreHelpTopicPath(topic);
    platform::ui::CWinApp* app = platform::ui::AfxGetApp();
    if (!app) {
        platform::ui::showHelp(path);
        return;
    }
    // The destructor puts the saved path back on leaving the function, even when HtmlHelp throws.
    struct Restore {
        platform::ui::CWinApp& app;
        std::wstring saved;
        ~Restore() { app.m_pszHelpFilePath = std::move(saved); }
    } restore{*app, std::exchange(app->m_pszHelpFilePath, path)};
    app->HtmlHelp();
}

} // namespace APPCORE
