/*
 * Runs one pass of the export: the linked pairs are read from the archive, turned into rows and
 * handed to ExportPass with a callback that builds the record of a row, or of the header or footer
 * when there is no row. A pair that gives no record is noted in m_leftOut, which also supplies the
 * status text after the pass. Under dynamic update m_follow chooses what to read, and it is told
 * that a pass is done only through PassSent, after a pass that was both read and sent.
 */
#include "plugins/export/viexport/CVIASCIIPortOutput.h"

#include "plugins/export/viexport/CVIRecordFields.h"
#include "plugins/export/viexport/VIExportResources.h"
#include "plugins/export/viexport/VIFieldButtons.h"
#include "plugins/framework/ConfigurationSheet.h"

#include "appcore/database/SampleArchive.h"
#include "hvxports/IPortManager.h"
#include "viscocommon/CViscoException.h"

namespace {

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
    : CPassPortOutput(std::move(type), std::move(name), nullptr) {}

CVIASCIIPortOutput::~CVIASCIIPortOutput() {
    // Stopped here because m_follow and m_leftOut are destroyed as soon as this body ends, before
    // the base class destructor runs.
    stopWorker();
}

SampleArchive& CVIASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

bool CVIASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, VITokenPages(), PortManager());
    return sheet.DoModal() == platform::ui::IDOK;
}

std::optional<OutputRecord> CVIASCIIPortOutput::Build(const std::wstring& pair, const Sample& first,
                                                      const Sample& second, const std::wstring& templateText,
                                                      bool useUSLocale) {
    // A failure ends in an empty result instead of an exception, so one bad pair does not stop the
    // pairs after it. A header or footer has no pair name and bypasses m_leftOut, so its failure
    // is reported at each call.
    try {
        return BuildVIRecord(first, second, templateText, useUSLocale, GetType());
    } catch (VIPairLeftOut& error) {
        // Named once, whatever ports and passes meet the pair.
        if (pair.empty() || m_leftOut.leaveOut(pair, error.fault()))
            ReportException(error);
    } catch (CViscoException& error) {
        ReportException(error);
    }
    return std::nullopt;
}

bool CVIASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    CPortOutputConfig& config = settings();
    const bool dynamic = config.dynamicUpdate();
    // The pairs of the last pass not all written are read again, unless a port behind still cannot
    // take them: then only the pairs linked since.
    const bool readAll = !dynamic || SettleLastPass();
    if (!dynamic)
        m_leftOut.countAnew();
    std::vector<VIPair> pairs;
    // Stays false when the archive throws. The pass then goes on without rows, and the flag keeps
    // m_follow from counting it as done.
    bool read = false;
    try {
        const VIPairSelection selection = SelectionOf(config, dynamic);
        if (!dynamic)
            pairs = RetrieveVIPairs(Archive(), selection);
        else
            pairs = readAll ? m_follow.readPass(Archive(), selection) : m_follow.readNew(Archive(), selection);
        read = true;
    } catch (CViscoException& error) {
        // Only an empty type is filled in, so one set where the error arose is kept.
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = GetType();
        ReportException(error);
    }

    std::vector<PassRow> rows;
    rows.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const VIPair& pair = pairs[i];
        rows.push_back({i, pair.low->viMatchTime, VIPairIdentity(pair), pair.low->description, rowTime(pair),
                        pair.link, VIPairReadOrder(pair)});
    }
    const Sample blank;
    // The index in row->source leads back to the pair, and the callback holds pairs and blank by
    // reference, so both must stay unchanged until ExportPass returns.
    const bool sent = ExportPass(config, rows, [&](const PassRow* row, const std::wstring& templateText, bool useUSLocale) {
        if (row)
            return Build(row->windowKey, *pairs[row->source].low, *pairs[row->source].high, templateText,
                         useUSLocale);
        return Build({}, blank, blank, templateText, useUSLocale);
    });
    if (sent)
        PostStatusText(m_leftOut.statusText(false));
    if (sent && dynamic && read)
        PassSent([this](const PassRows&) { m_follow.passDone(); });
    return sent;
}
