#pragma once

// Deleting a saved analysis configuration from the configuration dialogs: asks the user, then deletes
// the record "<name>.<type>". GUI thread.

#include <string>

class AnalysisArchive;

namespace APPCORE {

// The record ID of a configuration name of an analysis type.
std::wstring configurationId(const std::wstring& name, const std::wstring& type);
// Asks whether to delete the configuration (string 260) and, unless the answer is No, deletes it. An
// archive failure shows its reason. True when the record was deleted.
bool confirmAndDeleteConfiguration(AnalysisArchive& archive, const std::wstring& name,
                                   const std::wstring& type);

} // namespace APPCORE
