#include "plugins/export/errexport/CErrASCIIPortOutput.h"

#include "plugins/export/errexport/CErrRecordFields.h"
#include "plugins/export/errexport/CErrexportSql.h"
#include "plugins/export/errexport/CErrorPortsConfigSheet.h"
#include "plugins/export/errexport/ErrExportResources.h"
#include "plugins/framework/FrameworkResources.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "viscocommon/CViscoException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <map>
#include <thread>

namespace {

// The framework's strings.
constexpr unsigned kHeaderString = 249;
constexpr unsigned kFooterString = 250;
constexpr unsigned kPortHeading = 234;
constexpr unsigned kStatusHeading = 235;
constexpr unsigned kStoredPortSkipped = 260;
constexpr unsigned kStoredPortBadType = 261;
constexpr unsigned kStoredPortBadName = 262;

// Errors have no key of their own: an error is known by everything it holds and, among identical
// errors of one second, by its place among them.
std::wstring contentKey(const ExceptionInfo& r) {
    constexpr wchar_t sep = L'\x1f';
    const auto time = r.timestamp.toPtime();
    const std::string when = time ? boost::posix_time::to_iso_string(*time) : std::string();
    return std::wstring(when.begin(), when.end()) + sep + r.reason + sep + std::to_wstring(r.level) + sep +
           r.instrumentType + sep + r.instrument + sep + std::to_wstring(r.tray) + sep + r.tubeID + sep +
           std::to_wstring(r.sample) + sep + std::to_wstring(r.bulb) + sep + r.sampleID + sep + r.technician;
}

} // namespace

CErrASCIIPortOutput::CErrASCIIPortOutput(std::wstring type, std::wstring name)
    : CASCIIPortOutput(std::move(type), std::move(name), std::make_unique<CErrexportConfig>()) {}

CErrASCIIPortOutput::~CErrASCIIPortOutput() {
    stopWorker();
}

std::wstring CErrASCIIPortOutput::GetConfiguration() {
    std::lock_guard lock(settingsLock());
    return errorSettings().ToString();
}

void CErrASCIIPortOutput::SetConfiguration(std::wstring configuration) {
    std::vector<RefusedPort> refused;
    {
        std::lock_guard lock(settingsLock());
        refused = errorSettings().FromString(configuration);
    }
    for (const RefusedPort& port : refused) {
        const unsigned why = port.reason == RefusedPort::Reason::badType ? kStoredPortBadType : kStoredPortBadName;
        ReportError(FrameworkMessage(kStoredPortSkipped, {port.name, FrameworkString(why)}));
    }
}

ErrorArchive& CErrASCIIPortOutput::Archive() {
    return *GetErrorArchive();
}

void CErrASCIIPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

void CErrASCIIPortOutput::BuildColumns(ArrayOfDataTypeInfo& columns) {
    columns.push_back(std::make_unique<DataTypeInfo>(ErrExportString(kErrorIdHeading), std::wstring()));
    for (unsigned id : {kPortHeading, kStatusHeading})
        columns.push_back(std::make_unique<DataTypeInfo>(FrameworkString(id), std::wstring()));
}

bool CErrASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig&) {
    CErrorPortsConfigSheet sheet(errorSettings(), PortManager());
    return sheet.DoModal() == platform::ui::IDOK;
}

bool CErrASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    CErrexportConfig& config = errorSettings();
    const bool dynamic = config.dynamicUpdate();
    // Page after page: a window with more errors than one statement reads loses none of them.
    ArrayOfExceptionInfo errors;
    try {
        for (int page = 0;; ++page) {
            CErrexportFilter filter(CErrexportSql(config, page));
            const int before = errors.GetSize();
            Archive().retrieveErrors(&errors, &filter);
            if (errors.GetSize() - before < kErrorRowsPerPage)
                break;
        }
    } catch (CViscoException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = GetType();
        ReportException(error);
    }

    std::vector<std::pair<const ExceptionInfo*, std::wstring>> fresh;
    std::map<std::wstring, int> seen;
    for (const auto& error : errors) {
        std::wstring key = contentKey(*error);
        key += L'#' + std::to_wstring(seen[key]++);
        // The window restarts at the second of the newest error sent: skip what was sent then.
        if (!dynamic || !m_exported.alreadyExported(error->timestamp, key))
            fresh.emplace_back(error.get(), std::move(key));
    }
    if (!dynamic && fresh.empty())
        PostNoData();

    const bool footerWanted = !dynamic || TakeFooterRequest();
    const std::wstring headerKey = FrameworkString(kHeaderString);
    const std::wstring footerKey = FrameworkString(kFooterString);
    int footerResult = 0;
    for (const auto& [name, talker] : OpenedPorts()) {
        const CPortStateAndOutputFormat* port = config.ports.find(name);
        if (!port)
            continue; // left the settings while the export runs: no templates
        const ExceptionInfo blank;
        int result = 0;
        if ((!dynamic || !m_headerSent) && !port->header.empty()) {
            if (!Send(ExpandErrorTemplate(port->header, blank, port->useUSLocale), *talker, name, headerKey,
                      OleDateTime::now(), result))
                return false;
        }
        for (const auto& [error, key] : fresh) {
            const OutputRecord record = ExpandErrorTemplate(port->recordTemplate, *error, port->useUSLocale);
            if (!record.segments().empty() &&
                !Send(record, *talker, name, error->reason, error->timestamp, result))
                return false;
            std::this_thread::yield();
        }
        if (footerWanted && !port->footer.empty()) {
            if (!Send(ExpandErrorTemplate(port->footer, blank, port->useUSLocale), *talker, name, footerKey,
                      OleDateTime::now(), footerResult))
                return false;
        }
    }
    m_headerSent = true;
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    if (dynamic && !fresh.empty()) {
        for (const auto& [error, key] : fresh)
            m_exported.markExported(error->timestamp, key);
        SetFilterTime(0, m_exported.boundary());
    }
    return true;
}
