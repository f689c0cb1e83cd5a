#pragma once

// The pass every export of rows shares (samples, polymers, errors, VI pairs): every open port gets
// its header, one record per row and its footer, each send a row of the report table. Under a
// moving window a pass's rows count as exported only once every open port has written them: until
// then the export's follow does not move on, the next pass reads them again, and each port gets
// those it has not taken, so a port that refuses rows or cannot write them loses none.

#include "plugins/framework/CASCIIPortOutput.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CViscoException;

class CPassPortOutput : public CASCIIPortOutput {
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
    // The window times and keys of the rows of a pass, in the order sent.
    using PassRows = std::vector<std::pair<OleDateTime, std::wstring>>;
    // Moves the export's follow on past a pass whose rows every port has written.
    using PassFollowed = std::function<void(const PassRows& rows)>;

    // Before a moving window's pass reads its rows: the last pass counts as exported when every port
    // has written its rows (its PassFollowed runs); otherwise this pass reads them again.
    void SettleLastPass();
    // Sends the rows read (in their order) to every open port of config; false when the update is to
    // stop. Under a moving window a row counts as exported once every open port has written it.
    bool ExportPass(const CPortOutputConfig& config, const std::vector<PassRow>& rows, const RecordBuilder& build);
    // The pass ExportPass sent read all it was to read: followed runs once every port has written
    // its rows, now or before the next pass reads. A pass not so marked (its read failed) is read
    // again.
    void PassSent(PassFollowed followed);
    // Under a moving window, a row the export counts as sent already, left out of the pass.
    virtual bool AlreadyExported(const PassRow& row) const;

    // A failure of the query or of a record, for the error monitor.
    virtual void ReportException(CViscoException& error);
    void ExportRestarted() override;

private:
    // A pass whose rows every port took, waiting for the ports to write them.
    struct UnwrittenPass {
        PassRows rows;
        PassFollowed followed;
    };
    // Once every port has written what it took, the unwritten pass's rows count as exported.
    bool SettlePass();

    // Rows a port took (port name and window key) in passes not yet exported; the passes that send
    // the rest do not send them to that port again.
    std::set<std::pair<std::wstring, std::wstring>> m_takenAhead;
    std::optional<UnwrittenPass> m_unwritten;
    // Each port's outputTaken after the last row it took since the last exported pass.
    std::map<std::wstring, std::uint64_t> m_marks;
};
