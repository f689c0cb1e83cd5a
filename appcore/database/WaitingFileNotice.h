#pragma once

// What the archives tell of the files of rows waiting beside the database (WaitingRowsFile): a file
// left as it is, and damaged lines, go to the error monitor and the Errors table; traces for the
// developer go to the exception log.

#include "appcore/database/WaitingRowsFile.h"

#include <filesystem>
#include <string>

namespace APPCORE {

// Tells what taking the file found, when it is worth telling: what stands at its path when it was
// left, and the damaged lines with where they are kept.
void tellWhatTheFileHeld(const std::filesystem::path& file, const WaitingRowsFile::Taken& taken);

// A line in the exception log; never throws.
void logArchiveLine(const std::string& text) noexcept;

} // namespace APPCORE
