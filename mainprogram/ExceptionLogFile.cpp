#include "mainprogram/ExceptionLogFile.h"

#include "platform/system/Paths.h"
#include "platform/system/SharedFolder.h"
#include "utilities/HVXException.h"

#include <QLoggingCategory>
#include <QString>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    // Only a message of its own: without one, getUserMessage() is what() widened byte by byte, which
    // is not the same text once what() holds UTF-8 beyond ASCII (a Cyrillic sample ID, say).
    const std::wstring* userMessage = boost::get_error_info<HVXCMN::tagUserMessage>(exception);
    if (userMessage && !userMessage->empty()) {
        const QString message = QString::fromStdWString(*userMessage).trimmed();
        if (message != QString::fromUtf8(exception.what()).trimmed())
            line += "  [" + oneLine(message.toStdString()) + "]";
    }
    append(line);
}

void ExceptionLogFile::logText(std::string_view text) {
    append(stamp(boost::posix_time::second_clock::local_time()) + "  " + oneLine(text));
}

ExceptionLogFile::~ExceptionLogFile() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    if (m_retry.joinable())
        m_retry.join();
    std::lock_guard lock(m_mutex);
    writeKept();
}

void ExceptionLogFile::append(const std::string& line) {
    std::lock_guard lock(m_mutex);
    if (m_kept.size() >= kMostKept) {
        m_kept.pop_front();
        ++m_dropped;
    }
    m_kept.push_back(line + '\n');
    if (writeKept())
        return;
    qCWarning(exceptionLog) << "cannot write the exception log, kept to be written later:" << QString::fromStdString(line);
    if (m_retrying || m_stopping)
        return;
    // The retry that ended last has left the lock behind for good: joined at once.
    if (m_retry.joinable())
        m_retry.join();
    m_retrying = true;
    m_retry = std::thread([this] { retryUntilWritten(); });
}

bool ExceptionLogFile::writeKept() {
    if (m_kept.empty())
        return true;
    std::string text;
    if (m_dropped)
        text = stamp(boost::posix_time::second_clock::local_time()) + "  " + std::to_string(m_dropped) +
               " lines of this log were dropped while it could not be written\n";
    for (const std::string& line : m_kept)
        text += line;
    try {
        // Opened for each write, so that what was written is on disk even if the program dies. Only
        // the data folder's users read it (its owner, or the group of a folder the lab's users
        // share, whose next user's program writes it too): the texts may name users, samples and
        // settings.
        const std::filesystem::path file = path();
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                platform::files::shareLikeFolder(fd, file.parent_path(),
                                                 platform::files::sharedFileMode(file.parent_path()));
            else if (errno == EEXIST) // made by another program meanwhile
                fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        }
        if (fd < 0)
            return false;
        struct stat before {};
        const bool measured = ::fstat(fd, &before) == 0;
        std::string_view rest = text;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd, rest.data(), rest.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            rest.remove_prefix(std::size_t(written));
        }
        // Part of a line would join the next one: the file goes back to where it was.
        if (!rest.empty() && measured && S_ISREG(before.st_mode))
            (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        if (!rest.empty())
            return false;
    } catch (const std::exception&) {
        return false; // no data folder
    }
    m_kept.clear();
    m_dropped = 0;
    return true;
}

void ExceptionLogFile::retryUntilWritten() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping && !m_kept.empty()) {
        if (m_stop.wait_for(lock, kRetryPeriod, [this] { return m_stopping; }))
            break;
        writeKept();
    }
    m_retrying = false;
}
