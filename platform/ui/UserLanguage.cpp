#include "platform/ui/UserLanguage.h"

#include "platform/system/Resources.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <string_view>
#include <utility>

namespace platform::ui {

namespace {

// The kinds of entries the file dialog's list names (its Type column): Qt's translations carry no
// texts for them, so a Russian or French dialog read "Folder". They come from this layer's strings.
class FileKindTranslator : public QTranslator {
public:
    explicit FileKindTranslator(QObject* parent) : QTranslator(parent) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (!context || !sourceText || std::string_view(context) != "QAbstractFileIconProvider")
            return {};
        static constexpr std::pair<std::string_view, unsigned> kKinds[] = {{"Folder", 12}, {"Drive", 13}, {"Shortcut", 14}};
        for (const auto& [source, id] : kKinds) {
            if (source == sourceText)
                return QString::fromStdWString(resources::loadString("platform_ui", id));
        }
        return {};
    }
};

} // namespace

void useUserLanguageInQtDialogs() {
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> fileKinds;
    static std::string loaded = "en";
    const std::string language = resources::currentLanguage();
    if (language == loaded)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (!fileKinds) {
        fileKinds = new FileKindTranslator(qApp);
        QCoreApplication::installTranslator(fileKinds);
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
