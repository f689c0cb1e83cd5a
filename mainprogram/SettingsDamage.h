#pragma once

// Tells the user of a registry file that did not read cleanly: each report is written to
// exceptions.log at once and shown on the error monitor's General button, for reports that come
// before the monitor exists as soon as the main frame's start has run. Any thread.

#include <memory>

class ExceptionLogFile;

class SettingsDamage {
public:
    // Takes the registry's damage reports from now on (also those found before).
    static void watch(std::shared_ptr<ExceptionLogFile> log);
    // The error monitor takes reports from now on: the waiting ones go to it.
    static void monitorReady();
    // Stops taking reports (the program ends).
    static void stop();
};
