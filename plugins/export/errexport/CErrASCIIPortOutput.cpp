/*
 * Runs the error export on top of the windowed port output: the settings text is read and written
 * under the settings lock, and a pass turns stored errors into records for the ports. In a pass,
 * ReadPassRows picks the spans to read, RetrieveErrors fills a local array, and ExportPass asks a
 * callback for the text of a row or of a blank record. PassSent is told the newest position only
 * after the pass has been sent.
 */
#include "plugins/export/errexport/CErrASCIIPortOutput.h"

#include "plugins/export/errexport/CErrRecordFields.h"
#include "plugins/export/errexport/CErrexportSql.h"
#include "plugins/export/errexport/CErrorPortsConfigSheet.h"
#include "plugins/export/errexport/ErrExportResources.h"
#include "plugins/framework/FrameworkResources.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"

#include "plugins/framework/SampleFilters.h"

#include <cstdint>
#include <optional>

namespace db = platform::database;

namespace {

// The framework's strings.
constexpr unsigned kPortHeading = 234;
constexpr unsigned kStatusHeading = 235;
constexpr unsigned kStoredPortSkipped = 260;
constexpr unsigned kStoredPortBadType = 261;
constexpr unsigned kStoredPortBadName = 262;

} // namespace

// errorSettings() casts the base's settings to CErrexportConfig without a check, so the record
// handed over here has to be of that type.
CErrASCIIPortOutput::CErrASCIIPortOutput(std::wstring type, std::wstring name)
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CErrexportConfig>()) {}

CErrASCIIPortOutput::~CErrASCIIPortOutput() {
    // Stopped here and not left to the base: once this destructor has ended, the overrides a
    // running pass needs, such as UpdateExport and Archive, are gone.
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
    // The refusals were collected under the settings lock and are reported after its release, so
    // ReportError does not run while this function holds it.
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

// The parameter goes unused because the sheet needs the derived record with the error filters,
// which errorSettings() gives.
bool CErrASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig&) {
    CErrorPortsConfigSheet sheet(errorSettings(), PortManager());
    return sheet.DoModal() == platform::ui::IDOK;
}

bool CErrASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    CErrexportConfig& config = errorSettings();
    ArrayOfExceptionInfo errors;
    const std::optional<std::int64_t> newest = ReadPassRows(
        config, [&] { return NewestStoredError(Archive()); },
        [&](const std::vector<RowSpan>& spans) {
            RetrieveErrors(
                Archive(), spans, [&](const db::BoundQuery& terms) { return CErrexportSql(config, terms); },
                errors, RowsPerPage());
        });

    // Errors have no key of their own: where the table stored them tells them apart.
    std::vector<PassRow> rows;
    // source keeps the index into errors, by which the callback below finds the full record again;
    // an error in stored row 57 gets the key "#57".
    for (int i = 0; i < errors.GetSize(); ++i) {
        const ExceptionInfo& error = *errors[i];
        rows.push_back({static_cast<std::size_t>(i), error.timestamp, L"#" + std::to_wstring(error.storedRow),
                        error.reason, error.timestamp, error.storedRow, ErrorReadOrder(error)});
    }
    const bool sent = ExportPass(config, rows, [&](const PassRow* row, const std::wstring& templateText, bool useUSLocale) {
        if (row)
            return std::optional<OutputRecord>(ExpandErrorTemplate(templateText, *errors[static_cast<int>(row->source)], useUSLocale));
        const ExceptionInfo blank;
        return std::optional<OutputRecord>(ExpandErrorTemplate(templateText, blank, useUSLocale));
    });
    // A pass that was not sent, or that found no newest error, leaves the position unreported.
    if (sent && newest)
        PassSent(*newest);
    return sent;
}
