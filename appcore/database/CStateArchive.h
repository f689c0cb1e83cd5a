#pragma once

// The State table of samples.mdb: named text records of any kind (instrument and tray settings,
// analysis configurations, calibrations, ...). A record of type T and name N has the ID "N.T" and
// the Type T; callers pass the full ID to every operation but the listing. A store finds a record
// by ID alone, a read by ID and type. Every operation blocks until the database thread has done it
// and throws ArchiveException, with the ID in its text, on failure; a store the database refused
// says why (a full disk, say).

#include "appcore/database/CArchiveWindow.h"
#include "viscocommon/ArchiveException.h"

#include <string>
#include <vector>

class CStateArchive : public CArchiveWindow {
public:
    static constexpr UINT kRemoveRecord = kRequest0;
    static constexpr UINT kReadRecord = kRequest1;
    static constexpr UINT kWriteRecord = kRequest2;
    static constexpr UINT kListRecords = kRequest3;

    static constexpr int kMaxRows = 10'000;

    // Deletes the record with that ID, if there is one.
    void RemoveRecord(std::wstring id);
    // The state text of the record with that ID and type. A missing or empty record throws
    // "'<ID>' not found in samples.mdb.", marked ArchiveException::recordNotFound.
    void ReadRecord(std::wstring id, std::wstring type, std::wstring& output);
    // As ReadRecord, except that a missing or empty record gives false instead of a failure.
    bool FindRecord(std::wstring id, std::wstring type, std::wstring& output);
    // The failure text of a missing record.
    static std::wstring NotFoundText(const std::wstring& id);
    // Writes the state text under the ID: inserts the record with the type, or replaces the text of
    // the record with that ID (whose type stays as it was). An empty text deletes the record.
    void WriteRecord(std::wstring id, std::wstring type, std::wstring state);
    // Appends the names of the records of the type (their IDs without the last ".type").
    virtual void ListRecords(std::vector<std::wstring>& output, std::wstring type);

protected:
    // Runs the operation; any failure of the CViscoException family leaves as an ArchiveException
    // with the same record.
    template <class Operation>
    static auto asArchiveFailure(Operation&& operation) -> decltype(operation());

    void loadTexts() override;
    LRESULT handleRequest(UINT message, LPARAM request) override;

private:
    struct ReadRequest {
        const std::wstring* id;
        const std::wstring* type;
        std::wstring* output;
    };
    struct WriteRequest {
        const std::wstring* id;
        const std::wstring* type;
        const std::wstring* state;
        std::wstring* why; // out: why the database refused the write, when it did
    };
    struct ListRequest {
        std::vector<std::wstring>* output;
        const std::wstring* type;
    };

    LRESULT remove(const std::wstring& id);
    LRESULT read(const ReadRequest& request);
    LRESULT write(const WriteRequest& request);
    LRESULT list(const ListRequest& request);

    // Throws the text with the argument and, where the text has a second %s, why.
    [[noreturn]] void fail(unsigned textId, const std::wstring& text, const std::wstring& argument,
                           const std::wstring& why = {}) const;

    std::wstring m_deleteFailedText;
    std::wstring m_initFailedText;
    std::wstring m_loadFailedText;
    std::wstring m_storeFailedText;
    std::wstring m_storeFailedBecauseText;
};

template <class Operation>
auto CStateArchive::asArchiveFailure(Operation&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const ArchiveException&) {
        throw;
    } catch (const CViscoException& error) {
        throw ArchiveException(error.getInfo());
    }
}
