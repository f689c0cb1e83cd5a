#pragma once

// What the TLX60 drivers write to the exception log for developers when a reply or an operation
// fails while the instrument goes on working. Internal to the library.

#include <cstddef>
#include <exception>
#include <string>

namespace TLX60 {

// Logs the text at level 0: nobody has to act.
void LogDriverFailure(const std::string& text);
// The what() of the exception held, or a stand-in for one that is not a std::exception.
std::string DescribeException(std::exception_ptr error);
// The text as printable ASCII ('?' for anything else), cut after limit characters with a note of its
// full length.
std::string PrintableText(const std::wstring& text, std::size_t limit = std::wstring::npos);

} // namespace TLX60
