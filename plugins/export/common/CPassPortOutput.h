#pragma once

// The pass every export of rows shares (samples, polymers, errors, VI pairs): every open port gets
// its header, one record per row and its footer, each send a row of the report table. Under a
// moving window a pass's rows count as exported only once every port of the settings has written
// them, open yet or not: until then the export's follow does not move on, and each port gets, in
// order and once, those it has not taken, so a port that refuses rows, cannot write them or opens
// late loses none.
//
// A port that refused a row or is not open is behind. While one is, passes read only the rows stored
// since the last read and send them to the ports that are not behind, so a lasting refusal costs
// each pass the same: a refusing port is offered again just the row it refused. Once it takes that
// row, or a port not open opens, a pass reads every row not yet exported again and sends each port
// those it has not taken.
//
// What a port took of the rows not yet exported is a mark, not a list: every row the follow placed
// up to one point (a rowid, or a link of the VI log), and of the read it refused a row of, the rows
// before that row in the read's order. A port is sent the rest of that read first, then the rows
// placed after it, each in the order read, so that what it took stays such a mark however long it
// refuses.

#include "plugins/framework/CASCIIPortOutput.h"
#include "plugins/framework/SampleFilters.h"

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
        // Where the export's follow places the row (its rowid, or the VI pair's link), and where it
        // comes in the order of a read.
        std::int64_t placed = 0;
        ReadOrder order;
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
    // has written its rows (its PassFollowed runs). Then tells whether this pass reads again every
    // row not exported (true), or, while a port is behind and still cannot take its rows, only the
    // rows stored since the last read (false; such a pass is never settled).
    bool SettleLastPass();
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

    // For the tests: how many marks of what ports took are held (worker, settings lock).
    std::size_t TakenMarks() const { return m_taken.size(); }

private:
    // A pass whose rows every port took, waiting for the ports to write them.
    struct UnwrittenPass {
        PassRows rows;
        PassFollowed followed;
    };
    // The first row a port refused, kept to offer it again.
    struct Refused {
        ReadOrder order;
        std::wstring reportKey;
        OleDateTime reportTime;
        std::wstring line;
        OutputRecord record;
    };
    // What a port took of the rows not yet exported: every row placed up to through, and of the rows
    // placed after it up to readEnd (the read it refused a row of), those up to upTo in the read's
    // order.
    struct TakenMark {
        std::int64_t through = -1;
        std::int64_t readEnd = -1;
        std::optional<ReadOrder> upTo;
        bool inRead(const PassRow& row) const { return row.placed > through && row.placed <= readEnd; }
        bool took(const PassRow& row) const {
            return row.placed <= through || (inRead(row) && upTo && row.order <= *upTo);
        }
    };

    // Once every port has written what it took, the unwritten pass's rows count as exported.
    bool SettlePass();
    // Whether a port that is behind can take rows now: it has opened, or took the row it refused
    // when offered it again. False too when the update is to stop.
    bool BehindPortCanTake();
    // Sends a port its part of the pass, read up to the row placed at readEnd; false when the update
    // is to stop.
    bool SendToPort(const CPortOutputConfig& config, const std::wstring& name, HVXCMN::IPortTalker& talker,
                    const std::vector<const PassRow*>& fresh, std::int64_t readEnd,
                    const RecordBuilder& build, bool footerWanted, int& footerResult, bool& rowsLeft);

    // What each port took in passes not yet exported; the passes that send the rest do not send it
    // to that port again.
    std::map<std::wstring, TakenMark> m_taken;
    std::optional<UnwrittenPass> m_unwritten;
    // Each port's outputTaken after the last row it took since the last exported pass.
    std::map<std::wstring, std::uint64_t> m_marks;
    // The ports behind, with the row each refused (none for a port that was not open).
    std::map<std::wstring, std::optional<Refused>> m_behind;
    // Whether the pass under way reads every row not exported.
    bool m_readingAll = true;
    // The ports that had their header since the export started.
    std::set<std::wstring> m_headed;
    // Of each port not open under a moving window, the last row placed that is listed as waiting for
    // it.
    std::map<std::wstring, std::int64_t> m_listedWaiting;
};
