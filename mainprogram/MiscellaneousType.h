#pragma once

// The instrument type of an error that no instrument reported, as the error monitor files it and
// the Errors table stores it.
inline constexpr wchar_t kMiscellaneousType[] = L"Miscellaneous";
