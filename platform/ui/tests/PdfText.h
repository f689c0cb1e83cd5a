#pragma once

// The text pdftotext reads from a PDF, for the tests that print.

#include "platform/ui/tests/ChildProcess.h"

#include <optional>
#include <string>

namespace pdftext {

// The text of the PDF (each page ends with a form feed), with "-layout", or with "-bbox" when boxes
// is set (word boxes as XHTML); nothing when pdftotext cannot run, fails or does not finish in time.
inline std::optional<std::string> read(const std::string& pdf, bool boxes = false) {
    std::optional<childprocess::Result> result =
        childprocess::run("pdftotext", {boxes ? "-bbox" : "-layout", pdf, "-"});
    if (!result || result->exitCode != 0)
        return std::nullopt;
    return std::move(result->output);
}

} // namespace pdftext
