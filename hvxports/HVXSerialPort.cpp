/*
 * Runs a serial device with two threads of its own. The first watcher opens the device, applies
 * the option text and starts both threads. The I/O thread then completes reads, hands the input to
 * the watchers and starts the next read, while the write thread takes queued texts one at a time
 * and has the I/O thread send them. In half-duplex mode, allowOutput and a completed read release
 * the next text. The lifecycle lock is taken before the device, state and output locks; closing
 * takes those three itself, so no caller may hold one of them when it closes.
 */
#include "hvxports/HVXSerialPort.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/PortErrors.h"
#include "hvxports/SerialOptions.h"
#include "platform/system/Registry.h"
#include "utilities/StringUtilities.h"

#include <boost/system/system_error.hpp>
#include <boost/thread/exceptions.hpp>

#include <cerrno>
#include <climits>
#include <vector>

#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace HVXCMN {

namespace pe = porterrors;
namespace asio = boost::asio;

namespace {

constexpr std::size_t kFieldCount = 5;
// The character sizes a tty offers, CS5 to CS8.
constexpr unsigned long kMinDataBits = 5;
constexpr unsigned long kMaxDataBits = 8;
constexpr const char* kCauseConversion = "ConvertStringW failure";

} // namespace

HVXSerialPort::HVXSerialPort(const std::wstring& name) : m_portName(name), m_name(WStringToString(name)) {}

HVXSerialPort::~HVXSerialPort() {
    // Both threads must be joined before the members they use go away; destroying a std::thread
    // that is still joinable would end the process.
    disconnect();
}

// ---- IPort ----

bool HVXSerialPort::addPortWatcher(IPortWatcher& watcher, unsigned address) {
    // Held to the end, so that two first watchers cannot both find the port closed and open the
    // device twice.
    auto lock = LockOrRaise(m_lifecycleMutex,
                            pe::resourceFailure(m_name, m_portName,
                                                "HVXSerialPort::addPortWatcher() : unable to acquire mutex",
                                                pe::kMsgSerialResource));
    // Tested before the device is touched, so a refused watcher does not open a closed port.
    if (m_watchers.isFull())
        return false;
    if (m_watchers.contains(&watcher))
        return true;
    bool open = false;
    {
        std::lock_guard device(m_deviceMutex);
        open = m_device != nullptr;
    }
    if (!open && !Connect())
        return false;
    // Added only once the device is open, so an option error thrown by Connect leaves the table as
    // it was. The table can still answer Full here, because setMaxWatchers does not take the
    // lifecycle lock and may run in between.
    return m_watchers.add(&watcher, address) != PortWatcherTable::AddResult::Full;
}

void HVXSerialPort::disconnect() {
    std::lock_guard lock(m_lifecycleMutex);
    close();
}

unsigned HVXSerialPort::getWatcherCount() const {
    const unsigned count = m_watchers.count();
    // Without watchers, texts still waiting count as one user: closePort in the port manager
    // leaves a port with a count other than 0 open, which gives the write thread time to empty the
    // queue. After a write failure nothing would empty it, so the queue no longer counts.
    if (count != 0)
        return count;
    auto lock = LockOrRaise(m_stateMutex,
                            pe::resourceFailure(m_name, m_portName,
                                                "HVXSerialPort::getWatcherCount() : unable to acquire mutex",
                                                pe::kMsgSerialResource));
    return !m_queue.empty() && !m_writerFailed ? 1 : 0;
}

void HVXSerialPort::getPortState(std::wstring& state) const {
    std::lock_guard lock(m_stateMutex);
    state = m_options;
}

std::wstring HVXSerialPort::getPortType() const {
    return portTypeName(HVXPortSerial);
}

bool HVXSerialPort::isAddressAvailable(unsigned address) const {
    return m_watchers.isAddressAvailable(address);
}

void HVXSerialPort::removePortWatcher(IPortWatcher& watcher) {
    m_watchers.remove(&watcher);
}

bool HVXSerialPort::setMaxWatchers(unsigned maximum) {
    return m_watchers.setMaximum(maximum);
}

void HVXSerialPort::setPortState(const std::wstring& state) {
    std::lock_guard lock(m_lifecycleMutex);
    {
        // Released before SetPortOptions, which takes this lock again to copy the text; the mutex
        // is not recursive.
        std::lock_guard stateLock(m_stateMutex);
        m_options = state;
    }
    SetPortOptions();
}

// ---- IPortTalker ----

void HVXSerialPort::allowOutput() {
    {
        auto lock = LockOrRaise(m_outputMutex,
                                pe::resourceFailure(m_name, m_portName,
                                                    "HVXSerialPort::allowOutput() : unable to acquire mutex",
                                                    pe::kMsgSerialResource));
        m_outputAllowed = true;
    }
    m_outputSignal.notify_all();
}

void HVXSerialPort::setHalfDuplexWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(m_outputMutex);
    m_halfDuplexWait = wait;
}

void HVXSerialPort::setReadRetryDelay(std::chrono::milliseconds delay) {
    // Read when a retry is scheduled, so a timer already running keeps its old delay.
    m_readRetryDelay = delay.count();
}

// Only queues the text: true means accepted, not written. On a closed port the text waits for the
// next connection. With A and B queued, C sent with front set goes out before both.
bool HVXSerialPort::sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>&, bool front) {
    std::string bytes = WStringToString(text);
    {
        auto lock = LockOrRaise(m_stateMutex,
                                pe::resourceFailure(m_name, m_portName,
                                                    "HVXSerialPort::sendOutput() : unable to acquire mutex",
                                                    pe::kMsgSerialResource));
        // The refusal lasts until Connect clears the flag for a new write thread.
        if (m_writerFailed)
            return false;
        if (front)
            m_queue.push_front(std::move(bytes));
        else
            m_queue.push_back(std::move(bytes));
    }
    m_queueSignal.notify_all();
    return true;
}

// ---- Connecting, options and closing ----

bool HVXSerialPort::Connect() {
    const std::optional<std::string> path = platform::registry::serialDevicePath(m_portName);
    if (!path)
        return false;
    // Built in locals and moved to the members only when opened and locked, so an early return
    // leaves the port closed with nothing to undo. The context is declared first because the
    // device refers to it and must be destroyed before it.
    auto io = std::make_unique<asio::io_context>();
    auto device = std::make_unique<asio::serial_port>(*io);
    boost::system::error_code error;
    device->open(*path, error);
    // The device is ours alone while open: a second opener, in this process or another, is refused.
    if (error || ::flock(device->native_handle(), LOCK_EX | LOCK_NB) != 0)
        return false;
    {
        std::lock_guard lock(m_deviceMutex);
        m_readRetry = std::make_unique<asio::steady_timer>(*io);
        m_device = std::move(device);
        m_io = std::move(io);
    }
    // close left this true, and both new threads would end at once if it stayed so. No thread of
    // the port runs at this point, so the flags can be reset one lock at a time.
    m_stopping = false;
    m_lastReadError.clear();
    {
        std::lock_guard lock(m_outputMutex);
        m_outputAllowed = m_readDone = m_writeDone = false;
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_writerFailed = false;
    }

    try {
        SetPortOptions();
    } catch (...) {
        // failOption and failDevice have already closed the port when they throw; this covers
        // other exceptions, such as a failed allocation. Closing twice does no harm, as the second
        // call finds no thread to join and no device.
        close();
        throw;
    }
    {
        std::lock_guard lock(m_deviceMutex);
        // The first read is queued before the I/O thread exists and completes once that thread
        // runs the context.
        startRead();
        // Keeps run() from returning when no read, timer or write is pending.
        m_work.emplace(asio::make_work_guard(*m_io));
    }
    try {
        m_ioThread = std::thread(&HVXSerialPort::IoThread, this);
        m_writeThread = std::thread(&HVXSerialPort::WriteThread, this);
    } catch (const std::system_error&) {
        // When only the second thread fails to start, this stops and joins the first.
        close();
        return false;
    }
    allowOutput();
    return true;
}

void HVXSerialPort::SetPortOptions() {
    std::wstring options;
    {
        // The setters work on a copy, because a failing one closes the port, and close takes this
        // lock.
        std::lock_guard lock(m_stateMutex);
        options = m_options;
    }
    std::vector<std::wstring> fields;
    ParseStringW(options, L',', fields);
    // "9600,n,8,1,0" gives the five fields; "9600,n,8,1" gives four and is refused before any
    // setting reaches the device.
    if (fields.size() != kFieldCount)
        failOption<HVXInvalidArgumentException>("HVXSerialPort::SetPortOptions() : invalid port state string '%s'",
                                                options, "incorrect number of arguments");
    SetBaudrate(fields[0]);
    SetParity(fields[1]);
    // Must come before the stop bits: 1.5 is accepted or refused by the character size the device
    // has at that moment.
    SetDataBits(fields[2]);
    SetStopBits(fields[3]);
    SetDuplex(fields[4]);
    setRtsToggle();
}

void HVXSerialPort::SetBaudrate(const std::wstring& field) {
    const std::optional<unsigned long> rate = ConvertStringW(field);
    // The upper limit guards the cast below where unsigned long is wider than unsigned: 4294967297
    // would otherwise become a rate of 1.
    if (!rate || *rate > UINT_MAX)
        failOption<HVXConversionException>("HVXSerialPort::SetBaudrate() : unable to convert string '%s'", field,
                                           kCauseConversion);
    if (auto error = applySetting(asio::serial_port::baud_rate(static_cast<unsigned>(*rate))))
        failDevice("HVXSerialPort::SetBaudRate() : unable to set baud rate '%s'", field, error);
}

void HVXSerialPort::SetParity(const std::wstring& field) {
    using Parity = asio::serial_port::parity;
    // Only the first letter counts, so "even" and "E" mean the same. An empty field gives the null
    // character, which matches no letter and is refused.
    const wchar_t first = field.empty() ? L'\0' : field[0];
    Parity::type parity = Parity::none;
    if (first == L'N' || first == L'n')
        parity = Parity::none;
    else if (first == L'O' || first == L'o')
        parity = Parity::odd;
    else if (first == L'E' || first == L'e')
        parity = Parity::even;
    else
        failOption<HVXInvalidArgumentException>("HVXSerialPort::SetParity() : invalid parity '%s'", field,
                                                pe::kCauseInvalidArgument);
    if (auto error = applySetting(Parity(parity)))
        failDevice("HVXSerialPort::SetParity() : unable to set parity '%s'", field, error);
}

void HVXSerialPort::SetDataBits(const std::wstring& field) {
    const std::optional<unsigned long> bits = ConvertStringW(field);
    if (!bits)
        failOption<HVXConversionException>("HVXSerialPort::SetDataBits() : unable to convert string '%s'", field,
                                           kCauseConversion);
    // "5" to "8" go on to the device; "9" is refused here, with an argument error rather than a
    // hardware error.
    if (*bits < kMinDataBits || *bits > kMaxDataBits)
        failOption<HVXInvalidArgumentException>("HVXSerialPort::SetDataBits() : invalid databits '%s'", field,
                                                pe::kCauseInvalidArgument);
    if (auto error = applySetting(asio::serial_port::character_size(static_cast<unsigned>(*bits))))
        failDevice("HVXSerialPort::SetDataBits() : unable to set databits '%s'", field, error);
}

void HVXSerialPort::SetStopBits(const std::wstring& field) {
    constexpr std::string_view kContext = "HVXSerialPort::SetStopBits() : unable to set stop bits '%s'";
    using StopBits = asio::serial_port::stop_bits;
    boost::system::error_code error;
    // Compared as text, not as a number, so "1.0" is refused.
    if (field == L"1") {
        error = applySetting(StopBits(StopBits::one));
    } else if (field == L"2") {
        error = applySetting(StopBits(StopBits::two));
    } else if (field == L"1.5") {
        // The serial driver has no setting of its own for 1.5 stop bits: a UART sends them when two stop
        // bits are asked for with 5-bit characters. Other character sizes cannot have them.
        std::lock_guard lock(m_deviceMutex);
        termios settings{};
        if (!m_device)
            error = asio::error::bad_descriptor;
        else if (::tcgetattr(m_device->native_handle(), &settings) != 0)
            error.assign(errno, boost::system::system_category());
        else if ((settings.c_cflag & CSIZE) != CS5)
            error.assign(EINVAL, boost::system::system_category());
        else {
            // Reached for options such as "9600,n,5,1.5,0". With 8 data bits the size is CS8 and
            // the branch above reports EINVAL instead.
            settings.c_cflag |= CSTOPB;
            if (::tcsetattr(m_device->native_handle(), TCSANOW, &settings) != 0)
                error.assign(errno, boost::system::system_category());
        }
    } else {
        failOption<HVXInvalidArgumentException>(kContext, field, pe::kCauseInvalidArgument);
    }
    // Raised only here, after the 1.5 branch has released the device lock, because failDevice
    // closes the port and close takes that lock.
    if (error)
        failDevice(kContext, field, error);
}

void HVXSerialPort::SetDuplex(const std::wstring& field) {
    const std::optional<bool> halfDuplex = ConvertDuplexField(field);
    if (!halfDuplex)
        failOption<HVXConversionException>("HVXSerialPort::SetDuplex() : unable to convert string '%s'", field,
                                           kCauseConversion);
    // Taken after the check, since failOption closes the port and close needs this lock. The write
    // thread sees the new mode when it starts its next pass.
    std::lock_guard lock(m_stateMutex);
    m_halfDuplex = *halfDuplex;
}

void HVXSerialPort::setRtsToggle() {
    // RTS raised only while bytes go out, where the driver can do it; a device that cannot (most
    // RS-232 adapters, pseudo-terminals) is used as it is.
    std::lock_guard lock(m_deviceMutex);
    if (!m_device)
        return;
    serial_rs485 rs485{};
    // The current settings are read first and written back changed, so that the driver's other
    // values, such as its RTS delays, are kept.
    if (::ioctl(m_device->native_handle(), TIOCGRS485, &rs485) != 0)
        return;
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.flags &= ~static_cast<decltype(rs485.flags)>(SER_RS485_RTS_AFTER_SEND);
    (void)::ioctl(m_device->native_handle(), TIOCSRS485, &rs485);
}

template <class Setting> boost::system::error_code HVXSerialPort::applySetting(Setting&& setting) {
    // Handed back rather than raised here, because the device lock is held and raising the error
    // includes closing the port.
    boost::system::error_code error;
    std::lock_guard lock(m_deviceMutex);
    if (!m_device)
        error = asio::error::bad_descriptor;
    else
        m_device->set_option(setting, error);
    return error;
}

template <class Exception>
void HVXSerialPort::failOption(std::string_view context, const std::wstring& field, std::string_view cause) {
    // Closes before throwing, so the caller that catches the error finds the port closed. The
    // option text stays stored, and the next connection fails the same way until setPortState
    // replaces it.
    close();
    BOOST_THROW_EXCEPTION(pe::makeError<Exception>(m_name, m_portName,
                                                   pe::formatContext(context, WStringToString(field)), cause,
                                                   pe::kMsgSerialConfigure));
}

void HVXSerialPort::failDevice(std::string_view context, const std::wstring& field,
                               const boost::system::error_code& error) {
    close();
    // Built from the code to get its message text and to travel as the nested exception.
    const boost::system::system_error deviceError(error);
    const std::string caught = deviceError.what();
    BOOST_THROW_EXCEPTION(pe::makeError<HVXHardwareException>(m_name, m_portName,
                                                              pe::formatContext(context, WStringToString(field)),
                                                              pe::kCauseSystem, pe::kMsgSerialConfigure, &caught)
                          << tagErrorCode(static_cast<std::uint32_t>(error.value()))
                          << tagNestedException(boost::copy_exception(deviceError)));
}

void HVXSerialPort::close() {
    // Set first, so that each thread woken below finds it and leaves. This method joins both
    // threads and therefore must not run on either of them.
    m_stopping = true;
    // Taking each lock once orders the flag before the waiters' next look at it.
    { std::lock_guard lock(m_outputMutex); }
    { std::lock_guard lock(m_stateMutex); }
    m_outputSignal.notify_all();
    m_queueSignal.notify_all();
    {
        // Released before the joins: ReadComplete and writeText take this lock, and a thread
        // waiting for it could never be joined.
        std::lock_guard lock(m_deviceMutex);
        if (m_io)
            m_io->stop();
    }
    if (m_ioThread.joinable())
        m_ioThread.join();
    if (m_writeThread.joinable())
        m_writeThread.join();

    // Pending operations are dropped with the objects, their handlers never called.
    std::lock_guard lock(m_deviceMutex);
    if (m_device) {
        boost::system::error_code ignored;
        m_device->close(ignored);
    }
    // The timer, the device and the work guard all refer to the context, so it goes last.
    m_readRetry.reset();
    m_device.reset();
    m_work.reset();
    m_io.reset();
}

// ---- Reading ----

void HVXSerialPort::startRead() {
    // Completes as soon as some bytes are there, so a message may arrive in several pieces; 1000
    // bytes need at least two reads of up to 512. There is one buffer, so only one read may be
    // pending: the next starts after the last one's bytes have been delivered.
    m_device->async_read_some(asio::buffer(m_readBuffer), [this](const boost::system::error_code& error,
                                                                 std::size_t size) { ReadComplete(error, size); });
}

void HVXSerialPort::scheduleReadRetry() {
    m_readRetry->expires_after(std::chrono::milliseconds(m_readRetryDelay.load()));
    m_readRetry->async_wait([this](const boost::system::error_code& error) {
        // The wait was cancelled, so no read is started.
        if (error)
            return;
        // The port may have begun to close during the pause, so the state is looked at again.
        std::lock_guard lock(m_deviceMutex);
        if (!m_stopping && m_device)
            startRead();
    });
}

void HVXSerialPort::ReadComplete(const boost::system::error_code& error, std::size_t size) {
    {
        // Held only for the test, so that watchers are called without it and may, for example,
        // send output from their callback.
        std::lock_guard lock(m_deviceMutex);
        if (m_stopping || !m_device)
            return;
    }
    // A cancelled read is not a fault of the device: it is neither logged nor retried.
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        // Logged once for a run of the same error; the read starts again after a pause.
        if (error != m_lastReadError) {
            // Three equal errors in a row give one log entry. A good read clears the stored error,
            // so the same error after it is logged again.
            m_lastReadError = error;
            const boost::system::system_error readError(error);
            const std::string caught = readError.what();
            std::string text = pe::technicalText(m_name, "HVXSerialPort::ReadComplete() : unable to read",
                                                 "serial_port_read_error", &caught);
            FormatStringA(text, "\tError = %d - %s ", &std::locale::classic(), error.value(), error.message());
            HVXHardwareException exception(text);
            exception << tagExceptionLevel(HVXLevel2)
                      << tagUserMessage(pe::userMessage(m_portName, pe::kMsgSerialRead))
                      << tagErrorCode(static_cast<std::uint32_t>(error.value()))
                      << tagNestedException(boost::copy_exception(readError));
            pe::log(exception);
        }
        // Taken anew because the port may have begun to close while the error was being logged.
        std::lock_guard lock(m_deviceMutex);
        if (!m_stopping && m_device)
            scheduleReadRetry();
        return;
    }
    m_lastReadError.clear();

    // One character per byte, of the byte's value.
    std::wstring input;
    input.reserve(size);
    // The buffer holds unsigned char, so byte 0xE9 becomes character 0xE9 and not a negative
    // value.
    for (std::size_t i = 0; i < size; ++i)
        input.push_back(static_cast<wchar_t>(m_readBuffer[i]));
    // Comes before the half-duplex signal, so the watchers have been given the input by the time
    // it releases the next text.
    if (!input.empty())
        deliver(input);

    bool halfDuplex = false;
    {
        std::lock_guard lock(m_stateMutex);
        halfDuplex = m_halfDuplex;
    }
    // One completed read of whatever length counts as the reply; the text is not examined for an
    // end mark.
    if (halfDuplex) {
        {
            std::lock_guard lock(m_outputMutex);
            m_readDone = true;
        }
        m_outputSignal.notify_all();
    }

    std::lock_guard lock(m_deviceMutex);
    // The next read starts only after the watchers have returned, so a slow watcher delays the
    // input of them all.
    if (!m_stopping && m_device)
        startRead();
}

void HVXSerialPort::deliver(const std::wstring& input) {
    // A watcher that cannot take its lock ends the delivery of this piece. Any other failure of a
    // watcher is logged too: it must not stop the input of the port's other watchers.
    auto logResourceError = [&](const std::string& caught) {
        pe::log(pe::resourceError(m_name, m_portName,
                                  "HVXSerialPort::Readcomplete() : unable to acquire mutex Input = " +
                                      WStringToString(input),
                                  pe::kMsgSerialResource, caught));
    };
    // Both kinds of lock failure derive from std::exception, so their handlers must stand before
    // the general one to be logged as resource errors.
    try {
        m_watchers.deliver(input);
    } catch (const std::system_error& e) {
        logResourceError(e.what());
    } catch (const boost::thread_resource_error& e) {
        logResourceError(e.what());
    } catch (HVXException& e) {
        pe::logFromThread(e);
    } catch (const std::exception& e) {
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_name, m_portName,
                                                    "HVXSerialPort::ReadComplete() : unable to read", pe::kCauseStd,
                                                    pe::kMsgSerialRead, &caught)
                << tagNestedException(boost::current_exception()));
    }
}

void HVXSerialPort::IoThread() {
    // run() returns when the port closes; a failure escaping a handler is logged and the loop goes on.
    while (!m_stopping) {
        try {
            // After a handler has thrown, run() may be called again without restarting the
            // context, and pending operations go on.
            m_io->run();
            // The work guard keeps run() from ending for lack of work, so a normal return means
            // the context was stopped.
            return;
        } catch (HVXException& e) {
            pe::logFromThread(e);
        } catch (const std::exception& e) {
            const std::string caught = e.what();
            pe::log(pe::makeError<HVXHardwareException>(m_name, m_portName,
                                                        "HVXSerialPort::ReadComplete() : unable to read",
                                                        pe::kCauseStd, pe::kMsgSerialRead, &caught)
                    << tagNestedException(boost::current_exception()));
        }
    }
}

// ---- Writing ----

void HVXSerialPort::WriteThread() {
    constexpr std::string_view kLockContext = "HVXSerialPort::WriteThread() : unable to acquire mutex";
    // Each pass handles one text: wait for allowOutput, take the text, wait for a read, write. An
    // exception leaves the loop for good, so each handler below marks the writer as failed, and
    // sendOutput then refuses further texts.
    try {
        // False during the first pass, so the first text of a connection does not wait for
        // allowOutput.
        bool written = false;
        for (;;) {
            bool halfDuplex = false;
            {
                auto lock = LockOrRaise(
                    m_stateMutex, pe::resourceFailure(m_name, m_portName, kLockContext, pe::kMsgSerialWrite));
                // Read once for the whole pass, so a change of mode while the thread waits for a
                // text applies from the next text on.
                halfDuplex = m_halfDuplex;
            }
            if (halfDuplex && written) {
                // Goes on after the wait whether or not allowOutput came.
                auto lock = LockOrRaise(m_outputMutex, pe::resourceFailure(m_name, m_portName, kLockContext,
                                                                           pe::kMsgSerialWrite));
                // With the default of 1000 ms, a text already queued that gets neither signal goes
                // out after about 2 seconds: one second here and one in the wait for a read.
                m_outputSignal.wait_for(lock, m_halfDuplexWait, [this] { return m_outputAllowed || m_stopping; });
            }
            written = true;

            std::string text;
            {
                auto lock = LockOrRaise(
                    m_stateMutex, pe::resourceFailure(m_name, m_portName, kLockContext, pe::kMsgSerialWrite));
                // Empty texts are dropped without ending the wait for a text to write.
                do {
                    m_queueSignal.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                    // Looked at before the queue, so texts not yet taken stay there for the next
                    // connection.
                    if (m_stopping)
                        return;
                    text = std::move(m_queue.front());
                    m_queue.pop_front();
                } while (text.empty());
            }
            if (halfDuplex) {
                // Waits for the reply to the text before, or goes on when none comes.
                auto lock = LockOrRaise(m_outputMutex, pe::resourceFailure(m_name, m_portName, kLockContext,
                                                                           pe::kMsgSerialWrite));
                m_outputSignal.wait_for(lock, m_halfDuplexWait, [this] { return m_readDone || m_stopping; });
            }
            // False means that the port is closing, which is not a failure, so the writer is not
            // marked as failed.
            if (!writeText(std::move(text)))
                return;
        }
    } catch (const HVXResourceException& e) {
        markWriterFailed();
        pe::log(e);
    } catch (const boost::system::system_error& e) {
        // Must stand before the std::exception handler, which would catch it too and lose the
        // error code.
        markWriterFailed();
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_name, m_portName,
                                                    "HVXSerialPort::WriteThread() : unable to write",
                                                    pe::kCauseSystem, pe::kMsgSerialWrite, &caught)
                << tagErrorCode(static_cast<std::uint32_t>(e.code().value()))
                << tagNestedException(boost::current_exception()));
    } catch (const std::exception& e) {
        markWriterFailed();
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_name, m_portName,
                                                    "HVXSerialPort::WriteThread() : unable to write", pe::kCauseStd,
                                                    pe::kMsgSerialWrite, &caught)
                << tagNestedException(boost::current_exception()));
    }
}

void HVXSerialPort::markWriterFailed() {
    std::lock_guard lock(m_stateMutex);
    m_writerFailed = true;
}

bool HVXSerialPort::writeText(std::string text) {
    {
        std::lock_guard lock(m_outputMutex);
        // Signals from here on belong to this text.
        m_outputAllowed = m_readDone = m_writeDone = false;
        m_writeError.clear();
    }
    {
        std::lock_guard lock(m_deviceMutex);
        if (m_stopping || !m_device)
            return false;
        // async_write only refers to the bytes, so they must outlive the call. As a member they
        // stay valid even when this method returns early because the port is closing.
        m_writing = std::move(text);
        // Goes on until the whole text is written or an error occurs; the handler runs on the I/O
        // thread.
        asio::async_write(*m_device, asio::buffer(m_writing),
                          [this](const boost::system::error_code& error, std::size_t) {
                              {
                                  std::lock_guard lock(m_outputMutex);
                                  m_writeError = error;
                                  m_writeDone = true;
                              }
                              m_outputSignal.notify_all();
                          });
    }
    std::unique_lock lock(m_outputMutex);
    // Has no time limit; close ends the wait through m_stopping.
    m_outputSignal.wait(lock, [this] { return m_writeDone || m_stopping; });
    // Tests the write and not m_stopping, so a text finished while the port closes still counts as
    // written.
    if (!m_writeDone)
        return false;
    // Thrown to WriteThread, which logs it and ends.
    if (m_writeError)
        throw boost::system::system_error(m_writeError);
    return true;
}

} // namespace HVXCMN
