#pragma once

// What the TCP client and server ports share besides the login handshake. Internal to the port library.

#include "hvxports/Asio.h"

#include <string>

namespace HVXCMN::tcpport {

constexpr int kSocketBufferSize = 65535;

// Causes named in the ports' option-text failures.
constexpr const char* kCauseFieldCount = "incorrect number of arguments";
constexpr const char* kCauseConversion = "ConvertStringW failure";

// This machine's name, for the client address a port announces; "localhost" when it has none.
inline std::string localHostName() {
    boost::system::error_code error;
    std::string name = boost::asio::ip::host_name(error);
    return error ? std::string("localhost") : name;
}

// A flag field of a state text.
inline std::wstring flag(bool value) {
    return value ? L"1" : L"0";
}

} // namespace HVXCMN::tcpport
