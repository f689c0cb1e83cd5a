/*
 * Lists the serial ports by walking the tty class folder, keeping the entries that isSerialPort
 * accepts and sorting them with naturalLess. The checks rely on what the kernel shows in each
 * entry's folder; no device is opened. File system errors are taken as error codes, so a missing
 * folder gives an empty list instead of an exception.
 */
#include "platform/system/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform::serial {

namespace {

constexpr std::string_view kPlaceholderDriver = "serial8250";
constexpr std::string_view kUnknownPortType = "0";

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Null when the file cannot be opened or is empty; trailing white space is cut so that the result
// can be compared directly.
std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

bool isSerialPort(const std::filesystem::path& entry, const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::exists(entry / "device", ec))
        return false;
    if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM"))
        return true;
    // The serial core reports the UART type; 0 means no UART answered at that address.
    if (std::optional<std::string> type = firstLine(entry / "type"))
        return *type != kUnknownPortType;
    // Reached when there is no readable type: the driver link's last component names the driver.
    // An entry without that link is refused.
    std::filesystem::path driver = std::filesystem::read_symlink(entry / "device" / "driver", ec);
    return !ec && driver.filename() != kPlaceholderDriver;
}

// Names compared with digit runs as numbers.
bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            while (na.size() > 1 && na[0] == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb[0] == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei, j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i, ++j;
        }
    }
    // A name that ends first goes first. With nothing left on either side the names differ at most
    // in leading zeros, and plain comparison puts "ttyS01" before "ttyS1", so different names
    // never count as equal.
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;
}

} // namespace

std::vector<std::string> systemSerialDevices(const std::string& ttyClassFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error while advancing ends the loop and keeps the names found so far.
    for (std::filesystem::directory_iterator it(ttyClassFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isSerialPort(it->path(), name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), naturalLess);
    for (std::string& name : names)
        name.insert(0, "/dev/");
    return names;
}

} // namespace platform::serial
