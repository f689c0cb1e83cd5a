#pragma once

#include <filesystem>

// The data folder of this test run: a fresh temporary folder (made on first registry use) that
// ORVANTA_HOME points at before any test runs, removed when the run ends.
std::filesystem::path testHome();
