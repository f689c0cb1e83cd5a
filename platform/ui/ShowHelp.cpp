#include "platform/ui/ShowHelp.h"

#include "platform/ui/MessageBox.h"
#include "platform/system/Resources.h"

#include <QLoggingCategory>
#include <QString>

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(helpLog, "platform.ui.help")

constexpr unsigned kHelpNotInstalledString = 18;

HelpHook& hook() {
    static HelpHook instance;
    return instance;
}

} // namespace

void setHelpHook(HelpHook newHook) {
    hook() = std::move(newHook);
}

void showHelp(const std::wstring& topic) {
    if (hook()) {
        hook()(topic);
        return;
    }
    // No help files ship: the user hears so rather than nothing at all.
    qCInfo(helpLog) << "help requested:" << QString::fromStdWString(topic);
    AfxMessageBox(resources::loadString("platform_ui", kHelpNotInstalledString), MB_OK | MB_ICONINFORMATION);
}

} // namespace platform::ui
