#include "plugins/export/viexport/CVIASCIIPortOutput.h"

#include "plugins/export/viexport/CVIRecordFields.h"
#include "plugins/export/viexport/VIExportResources.h"
#include "plugins/export/viexport/VIFieldButtons.h"
#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/FrameworkResources.h"

#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "hvxports/IPortManager.h"
#include "viscocommon/CViscoException.h"

#include <thread>

namespace {

// The framework's row keys of a header and a footer.
constexpr unsigned kHeaderString = 249;
constexpr unsigned kFooterString = 250;

// The earlier of the pair's times, the high row's when the low row's is not earlier or either is
// invalid.
OleDateTime rowTime(const VIPair& pair) {
    const OleDateTime& low = pair.low->timestamp;
    const OleDateTime& high = pair.high->timestamp;
    if (low.isValid() && high.isValid() && low.value() < high.value())
        return low;
    return high;
}

} // namespace

CVIASCIIPortOutput::CVIASCIIPortOutput(std::wstring type, std::wstring name)
    : CASCIIPortOutput(std::move(type), std::move(name), nullptr) {}

CVIASCIIPortOutput::~CVIASCIIPortOutput() {
    stopWorker();
}

SampleArchive& CVIASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

void CVIASCIIPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

bool CVIASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, VITokenPages(), PortManager());
    return sheet.DoModal() == platform::ui::IDOK;
}

std::optional<OutputRecord> CVIASCIIPortOutput::Build(const Sample& first, const Sample& second,
                                                      const std::wstring& templateText, bool useUSLocale) {
    try {
        return BuildVIRecord(first, second, templateText, useUSLocale, GetType());
    } catch (CViscoException& error) {
        ReportException(error);
        return std::nullopt;
    }
}

bool CVIASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    CPortOutputConfig& config = settings();
    const bool dynamic = config.dynamicUpdate();
    std::vector<VIPair> pairs;
    bool read = false;
    try {
        const VIPairSelection selection = SelectionOf(config, dynamic);
        pairs = dynamic ? m_follow.readPass(Archive(), selection) : RetrieveVIPairs(Archive(), selection);
        read = true;
    } catch (CViscoException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = GetType();
        ReportException(error);
    }
    if (!dynamic && pairs.empty())
        PostNoData();

    const bool footerWanted = !dynamic || TakeFooterRequest();
    const Sample blank;
    int footerResult = 0;
    for (const auto& [name, talker] : OpenedPorts()) {
        const CPortStateAndOutputFormat* port = config.ports.find(name);
        if (!port)
            continue;
        int result = 0;
        if ((!dynamic || !m_headerSent) && !port->header.empty()) {
            const OutputRecord header = Build(blank, blank, port->header, port->useUSLocale).value_or(OutputRecord());
            if (!Send(header, *talker, name, FrameworkString(kHeaderString), OleDateTime::now(), result))
                return false;
        }
        for (const VIPair& pair : pairs) {
            const auto record = Build(*pair.low, *pair.high, port->recordTemplate, port->useUSLocale);
            if (record && !record->segments().empty() &&
                !Send(*record, *talker, name, pair.low->description, rowTime(pair), result))
                return false;
            std::this_thread::yield();
        }
        if (footerWanted && !port->footer.empty()) {
            const OutputRecord footer = Build(blank, blank, port->footer, port->useUSLocale).value_or(OutputRecord());
            if (!Send(footer, *talker, name, FrameworkString(kFooterString), OleDateTime::now(), footerResult))
                return false;
        }
    }
    m_headerSent = true;
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    if (dynamic && read)
        m_follow.passDone();
    return true;
}
