#include "plugins/export/errexport/CErrASCIIPortOutput.h"

#include "plugins/export/errexport/CErrRecordFields.h"
#include "plugins/export/errexport/CErrexportSql.h"
#include "plugins/export/errexport/CErrorPortsConfigSheet.h"
#include "plugins/export/errexport/ErrExportResources.h"
#include "plugins/framework/FrameworkResources.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <map>

namespace {

// The framework's strings.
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
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CErrexportConfig>()) {}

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
    ArrayOfExceptionInfo errors;
    ReadPages(kErrorRowsPerPage, [&](int page) {
        CErrexportFilter filter(CErrexportSql(config, page));
        const int before = errors.GetSize();
        Archive().retrieveErrors(&errors, &filter);
        return errors.GetSize() - before;
    });

    std::vector<PassRow> rows;
    std::map<std::wstring, int> seen;
    for (int i = 0; i < errors.GetSize(); ++i) {
        const ExceptionInfo& error = *errors[i];
        std::wstring key = contentKey(error);
        key += L'#' + std::to_wstring(seen[key]++);
        rows.push_back({static_cast<std::size_t>(i), error.timestamp, std::move(key), error.reason, error.timestamp});
    }
    return ExportPass(config, rows, [&](const PassRow* row, const std::wstring& templateText, bool useUSLocale) {
        if (row)
            return std::optional<OutputRecord>(ExpandErrorTemplate(templateText, *errors[static_cast<int>(row->source)], useUSLocale));
        const ExceptionInfo blank;
        return std::optional<OutputRecord>(ExpandErrorTemplate(templateText, blank, useUSLocale));
    });
}
