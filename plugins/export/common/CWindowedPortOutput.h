#pragma once

// The update pass the sample, polymer and error exports share: the window is read page after page,
// a moving window then follows the rows by the order in which the database stored them, and every
// open port gets its header, one record per row and its footer, each send a row of the report table.

#include "plugins/framework/CExportedRows.h"
#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/SampleFilters.h"

#include "platform/database/BoundQuery.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ArrayOfSamples;
class CViscoException;
class Sample;
class SampleArchive;

class CWindowedPortOutput : public CASCIIPortOutput {
public:
    using CASCIIPortOutput::CASCIIPortOutput;

protected:
    // One row read for a pass.
    struct PassRow {
        std::size_t source = 0; // the row's place in what the export read
        OleDateTime windowTime; // how the moving window knows the row
        std::wstring windowKey;
        std::wstring reportKey; // the report row's key and time
        OleDateTime reportTime;
    };
    // The record of a template for a row, or for a blank row (nullptr) for a header or a footer;
    // nullopt when it could not be built.
    using RecordBuilder =
        std::function<std::optional<OutputRecord>(const PassRow* row, const std::wstring& templateText, bool useUSLocale)>;

    // Rows of the Samples table, known to the window by their time stamp and s_GUID and reported
    // by their Description.
    static std::vector<PassRow> SamplePassRows(const ArrayOfSamples& rows);

    // Reads the rows of a pass with read(terms): the terms of the settings' window; under dynamic
    // update, once a pass has exported the window, the rows stored since the last such pass whatever
    // their time stamps, up to the newest row stored now (newestStored), which it returns for
    // PassSent. A failure goes to the error monitor, with this export's type where it names none.
    std::optional<std::int64_t> ReadPassRows(const CPortOutputConfig& config,
                                             const std::function<std::int64_t()>& newestStored,
                                             const std::function<void(const platform::database::BoundQuery& terms)>& read);
    // The pass that read up to newest has sent its rows: once every port has written them the next
    // pass reads what is stored after it. When a port refused rows of the pass, or has not written
    // what it took by the start of the next pass, that one reads the same rows again instead.
    void PassSent(std::int64_t newest);
    // Sends the rows read (in their order) to every open port of config; false when the update is to
    // stop. Under a moving window a row counts as exported once every open port has written it.
    bool ExportPass(const CPortOutputConfig& config, const std::vector<PassRow>& rows, const RecordBuilder& build);

    // The pass of an export of Samples rows: query gives the statement for the terms that choose the
    // rows (ReadPassRows), build each row's record (a CViscoException from it goes to the error
    // monitor and that record is left out).
    using SampleQuery = std::function<platform::database::BoundQuery(const platform::database::BoundQuery& rows)>;
    using SampleRecordBuilder =
        std::function<OutputRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale)>;
    bool ExportSamples(const CPortOutputConfig& config, SampleArchive& archive, const SampleQuery& query, const SampleRecordBuilder& build);

    // A failure of the query or of a record, for the error monitor.
    virtual void ReportException(CViscoException& error);
    void ExportRestarted() override {
        m_follow.restart();
        m_takenAhead.clear();
        m_rowsLeft = false;
        m_unwritten.reset();
        m_marks.clear();
    }

private:
    // A pass whose rows every port took, waiting for the ports to write them.
    struct UnwrittenPass {
        std::vector<std::pair<OleDateTime, std::wstring>> rows; // window time and key
        std::optional<std::int64_t> newest;
    };
    // Once every port has written what it took, the unwritten pass's rows count as exported.
    bool SettlePass();

    CExportedRows m_exported;
    // Rows a port took (port name and window key) in passes not yet exported; the passes that send
    // the rest do not send them to that port again.
    std::set<std::pair<std::wstring, std::wstring>> m_takenAhead;
    bool m_rowsLeft = false; // the last pass left rows for the next
    std::optional<UnwrittenPass> m_unwritten;
    // Each port's outputTaken after the last row it took since the last exported pass.
    std::map<std::wstring, std::uint64_t> m_marks;
    StoredRowFollow m_follow; // under the settings lock
};
