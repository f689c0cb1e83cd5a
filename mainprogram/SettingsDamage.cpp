/*
 * Turns each damage report from the registry into one text, logs it, and either shows it on the
 * monitor or queues it until the monitor is ready. The log, the ready flag and the queue are
 * shared under one mutex, which is released before a text is logged or reported. watch and stop
 * switch the handler on and off, monitorReady empties the queue, and stop puts the shared state
 * back to its initial values.
 */
#include "mainprogram/SettingsDamage.h"

#include "mainprogram/ExceptionLogFile.h"
#include "mainprogram/GeneralReport.h"
#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"

#include <QString>

#include <locale>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr unsigned IDS_SETTINGS_DAMAGED = 373;        // file, line, the copy kept
constexpr unsigned IDS_SETTINGS_DAMAGED_UNKEPT = 374; // file, line

std::mutex g_damageReportsMutex;
std::shared_ptr<ExceptionLogFile> g_damageLog;
bool g_monitorReady = false;
std::vector<std::wstring> g_waiting; // texts for the monitor

std::wstring describe(const platform::registry::Damage& damage) {
    const std::locale locale;
    if (damage.keptAs.empty())
        return platform::format::formatW(locale, platform::resources::loadString(nullptr, IDS_SETTINGS_DAMAGED_UNKEPT),
                                         damage.file.wstring(), int(damage.line));
    return platform::format::formatW(locale, platform::resources::loadString(nullptr, IDS_SETTINGS_DAMAGED),
                                     damage.file.wstring(), int(damage.line), damage.keptAs.wstring());
}

void onDamage(const platform::registry::Damage& damage) {
    const std::wstring text = describe(damage);
    std::shared_ptr<ExceptionLogFile> log;
    bool now = false;
    {
        std::lock_guard lock(g_damageReportsMutex);
        log = g_damageLog;
        now = g_monitorReady;
        // Queued under the same lock that read the flag: monitorReady either finds this text in
        // the queue or has already set the flag, so no text falls between the two.
        if (!now)
            g_waiting.push_back(text);
    }
    if (log)
        log->logText(QString::fromStdWString(text).toStdString());
    if (now)
        reportOnGeneral(text);
}

} // namespace

void SettingsDamage::watch(std::shared_ptr<ExceptionLogFile> log) {
    {
        std::lock_guard lock(g_damageReportsMutex);
        g_damageLog = std::move(log);
    }
    // Installed once the log is in place and the lock released: a report delivered from within
    // this call enters onDamage, which takes the same non-recursive mutex.
    platform::registry::setDamageHandler(onDamage);
}

void SettingsDamage::monitorReady() {
    std::vector<std::wstring> waiting;
    {
        std::lock_guard lock(g_damageReportsMutex);
        g_monitorReady = true;
        waiting.swap(g_waiting);
    }
    for (const std::wstring& text : waiting)
        reportOnGeneral(text);
}

void SettingsDamage::stop() {
    platform::registry::setDamageHandler({});
    std::lock_guard lock(g_damageReportsMutex);
    g_damageLog.reset();
    g_monitorReady = false;
    g_waiting.clear();
}
