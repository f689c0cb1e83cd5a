#include "mainprogram/ExceptionLogFile.h"

#include "platform/system/Paths.h"
#include "utilities/HVXException.h"

#include <QLoggingCategory>
#include <QString>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(exceptionLog, "orvanta.exceptions")

std::string stamp(const boost::posix_time::ptime& time) {
    return time.is_special() ? std::string("(no time)") : boost::posix_time::to_iso_extended_string(time);
}

// One line per entry: line breaks inside a text become spaces.
std::string oneLine(std::string_view text) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

} // namespace

std::filesystem::path ExceptionLogFile::path() {
    return platform::paths::dataFolder() / kFileName;
}

std::shared_ptr<ExceptionLogFile> ExceptionLogFile::shared() {
    static const std::shared_ptr<ExceptionLogFile> log = std::make_shared<ExceptionLogFile>();
    return log;
}

void ExceptionLogFile::logException(const HVXCMN::HVXException& exception) {
    std::string line = stamp(exception.getTime()) + "  " + oneLine(exception.what());
    const std::wstring userMessage = exception.getUserMessage();
    const QString technical = QString::fromUtf8(exception.what()).trimmed();
    if (!userMessage.empty() && QString::fromStdWString(userMessage).trimmed() != technical)
        line += "  [" + oneLine(QString::fromStdWString(userMessage).toStdString()) + "]";
    append(line);
}

void ExceptionLogFile::logText(std::string_view text) {
    append(stamp(boost::posix_time::second_clock::local_time()) + "  " + oneLine(text));
}

void ExceptionLogFile::append(const std::string& line) {
    std::lock_guard lock(m_mutex);
    try {
        // Opened for each line, so that what was written is on disk even if the program dies. Only
        // the data folder's owner reads it: the texts may name users, samples and settings.
        const std::string text = line + '\n';
        const int fd = ::open(path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            ::close(fd);
            if (written)
                return;
        }
    } catch (const std::exception&) {
        // No data folder: the developer log below is all that is left.
    }
    qCWarning(exceptionLog) << "cannot write the exception log:" << QString::fromStdString(line);
}
