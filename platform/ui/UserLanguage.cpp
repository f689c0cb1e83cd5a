#include "platform/ui/UserLanguage.h"

#include "platform/system/Resources.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace platform::ui {

void useUserLanguageInQtDialogs() {
    static QPointer<QTranslator> installed;
    static std::string loaded = "en";
    const std::string language = resources::currentLanguage();
    if (language == loaded)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    loaded = language;
    auto* translator = new QTranslator(qApp);
    if (language != "en" && translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"),
                                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
    // The change reaches the windows as posted events: handled now, before a dialog is made under
    // one of them, or that dialog would take them later and put Qt's own texts back over its own
    // (its Print button would read "OK").
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

QLocale userLanguageLocale() {
    const std::string language = resources::currentLanguage();
    if (language == "ru")
        return QLocale(QLocale::Russian, QLocale::Russia);
    if (language == "fr")
        return QLocale(QLocale::French, QLocale::France);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

std::wstring monthName(int month) {
    if (month < 1 || month > 12)
        return {};
    // The stand-alone form (the Russian nominative), capitalised as the start of an entry.
    QString name = userLanguageLocale().standaloneMonthName(month, QLocale::LongFormat);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name.toStdWString();
}

} // namespace platform::ui
