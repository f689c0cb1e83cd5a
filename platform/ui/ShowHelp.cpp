#include "platform/ui/ShowHelp.h"

#include <QLoggingCategory>
#include <QString>

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(helpLog, "platform.ui.help")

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
    qCInfo(helpLog) << "help requested:" << QString::fromStdWString(topic);
}

} // namespace platform::ui
