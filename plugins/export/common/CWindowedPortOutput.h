#pragma once

// The update pass the sample, polymer and error exports share: the window is read page after page,
// a moving window follows the Samples rows by the order in which the database stored them (the
// error rows: leaves out what it sent in its latest second), and every open port gets its header,
// one record per row and its footer, each send a row of the report table.

#include "plugins/framework/CExportedRows.h"
#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/SampleFilters.h"

#include "platform/database/BoundQuery.h"

#include <cstddef>
#include <functional>
#include <optional>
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

    // readPage reads page after page and answers how many rows it read; a short page is the last.
    // A failure goes to the error monitor, with this export's type where it names none.
    void ReadPages(int rowsPerPage, const std::function<int(int page)>& readPage);
    // Sends the rows read (in their order) to every open port of config; false when the update is to stop.
    bool ExportPass(const CPortOutputConfig& config, const std::vector<PassRow>& rows, const RecordBuilder& build);

    // The pass of an export of Samples rows: query gives the statement for the terms that choose the
    // rows (the settings' window; under dynamic update, once a pass has sent it, the rows stored
    // since the last pass, whatever their time stamps), build each row's record (a CViscoException
    // from it goes to the error monitor and that record is left out).
    using SampleQuery = std::function<platform::database::BoundQuery(const platform::database::BoundQuery& rows)>;
    using SampleRecordBuilder =
        std::function<OutputRecord(const Sample& sample, const std::wstring& templateText, bool useUSLocale)>;
    bool ExportSamples(const CPortOutputConfig& config, SampleArchive& archive, int rowsPerPage,
                       const SampleQuery& query, const SampleRecordBuilder& build);

    // A failure of the query or of a record, for the error monitor.
    virtual void ReportException(CViscoException& error);
    void ExportRestarted() override { m_follow.restart(); }

private:
    // A failure of the read, for the error monitor with this export's type where it names none.
    void ReportReadFailure(CViscoException& error);

    CExportedRows m_exported;
    StoredRowFollow m_follow; // under the settings lock
};
