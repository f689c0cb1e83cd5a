#pragma once

// The module's string table (resources/strings.<lang>.txt).

#include <string>

namespace VICOMPARE {

constexpr unsigned kDisplayNameString = 300;      // "VI Matching"
constexpr unsigned kActionRunningString = 303;    // "%s is running."
constexpr unsigned kActionNoThreadString = 304;   // "Could not start action %s due to computer error."
constexpr unsigned kDomainColumnString = 350;     // "VI Domain"
constexpr unsigned kLowColumnString = 351;        // "Low Temperature Tubes"
constexpr unsigned kHighColumnString = 352;       // "High Temperature Tubes"
constexpr unsigned kPairNotStoredString = 360;    // a pair could not be written
constexpr unsigned kSettingsNotSavedString = 361; // the settings could not be saved
constexpr unsigned kSettingsUnreadString = 362;   // the stored settings could not be read: why
constexpr unsigned kSettingsReadString = 363;     // the stored settings have been read since
constexpr unsigned kStoredSettingsUnreadString = 364; // why 361: the stored settings are unread
constexpr unsigned kDatabaseNotChangedString = 365;   // why 361: the database may not be changed now
constexpr unsigned kGeneralConfigurationString = 603; // "General configuration"

std::wstring moduleString(unsigned id);

} // namespace VICOMPARE
