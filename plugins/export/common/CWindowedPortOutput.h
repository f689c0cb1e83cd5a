#pragma once

// The update pass the sample, polymer and error exports share: the window is read page after page,
// and a moving window then follows the rows by the order in which the database stored them.

#include "plugins/export/common/CPassPortOutput.h"
#include "plugins/framework/CExportedRows.h"
#include "plugins/framework/SampleFilters.h"

#include "platform/database/BoundQuery.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ArrayOfSamples;
class Sample;
class SampleArchive;

class CWindowedPortOutput : public CPassPortOutput {
public:
    using CPassPortOutput::CPassPortOutput;

protected:
    // Rows of the Samples table, known to the window by their time stamp and s_GUID and reported
    // by their Description.
    static std::vector<PassRow> SamplePassRows(const ArrayOfSamples& rows);

    // Reads the rows of a pass with read(spans): the settings' window; under dynamic update, once a
    // pass has exported the window, the rows stored since the last such pass whatever their time
    // stamps, up to the newest row stored now (newestStored), which it returns for PassSent; while a
    // port is behind and cannot take its rows, only the rows stored since the last read. A failure
    // goes to the error monitor, with this export's type where it names none.
    std::optional<std::int64_t>
    ReadPassRows(const CPortOutputConfig& config, const std::function<std::int64_t()>& newestStored,
                 const std::function<void(const std::vector<RowSpan>& spans)>& read);
    // The pass that read up to newest has sent its rows: once every port has written them the next
    // pass reads what is stored after it, and the window starts at the second of the last of them.
    // When a port refused rows of the pass, or has not written what it took by the start of the
    // next pass, that one reads the same rows again instead.
    void PassSent(std::int64_t newest);

    // The pass of an export of Samples rows: query gives the statement for the terms that choose the
    // rows (ReadPassRows), build each row's record (a CViscoException from it goes to the error
    // monitor and that record is left out).
    using SampleQuery = RowsQuery;
    using SampleRecordBuilder =
        std::function<OutputRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale)>;
    bool ExportSamples(const CPortOutputConfig& config, SampleArchive& archive, const SampleQuery& query, const SampleRecordBuilder& build);

    // The window restarts at the second of the last row sent: what was sent then is left out.
    bool AlreadyExported(const PassRow& row) const override {
        return m_exported.alreadyExported(row.windowTime, row.windowKey);
    }
    void ExportRestarted() override {
        CPassPortOutput::ExportRestarted();
        m_follow.restart();
    }

private:
    CExportedRows m_exported;
    StoredRowFollow m_follow; // under the settings lock
};
