#pragma once

// The VI report's configuration sheet ("VI Configuration") on the live record: the date filter,
// the sample filter and the VI report page. GUI thread.

class CVIConfig;

// Runs the sheet modally; true on OK, when the pages have written the record.
bool RunVIConfigSheet(CVIConfig& settings);
