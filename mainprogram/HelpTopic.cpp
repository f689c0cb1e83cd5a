/*
 * Builds the address of a help page from the program folder and shows it, through the application
 * object when there is one and directly otherwise.
 */
#include "mainprogram/HelpTopic.h"

#include "platform/system/Paths.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShowHelp.h"

#include <utility>

std::wstring HelpTopicPath(std::wstring_view page) {
    std::wstring path = platform::paths::programFolder().wstring();
    path += L"/orvanta.chm::/ORVANTA/";
    path += page;
    return path;
}

void ShowHelpTopic(std::wstring_view page) {
    platform::ui::CWinApp* app = platform::ui::AfxGetApp();
    if (!app) {
        platform::ui::showHelp(HelpTopicPath(page));
        return;
    }
    std::wstring saved = std::exchange(app->m_pszHelpFilePath, HelpTopicPath(page));
    // The destructor puts the path back, so it is restored also when HtmlHelp throws.
    struct Restore {
        platform::ui::CWinApp* app;
        std::wstring& saved;
        ~Restore() { app->m_pszHelpFilePath = std::move(saved); }
    } restore{app, saved};
    app->HtmlHelp();
}
