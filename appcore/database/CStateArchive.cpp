/*
 * Keeps text states in the State table, looked up by ID, and lets callers write, read, list and
 * delete them. The public methods put pointers to their own arguments into a request and pass it
 * to send; handleRequest hands it to the private method that runs the SQL, and results come back
 * through the same pointers. Those methods return 1 once done, and a 0 from send becomes an
 * ArchiveException naming the ID or type. An empty state and a missing record mean the same:
 * writing an empty state deletes the record, and reading one counts as not found.
 */
#include "appcore/database/CStateArchive.h"

#include "appcore/common/CoreStrings.h"
#include "appcore/database/DatabaseFields.h"
#include "appcore/database/DatabaseRefusal.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/Format.h"
#include "viscocommon/ArchiveException.h"

#include <locale>
#include <optional>

namespace {

namespace db = platform::database;

constexpr wchar_t kNotFoundText[] = L"'%s' not found in samples.mdb.";

constexpr char kLookUpSql[] = "SELECT * FROM State WHERE ([ID] = ?)";
constexpr char kReadSql[] = "SELECT * FROM State WHERE (([ID] = ?) AND ([Type] = ?))";
constexpr char kInsertSql[] = "INSERT INTO State (ID, Type, State) VALUES (?, ?, ?)";
constexpr char kUpdateSql[] = "UPDATE State SET State = ? WHERE ([ID] = ?)";
constexpr char kDeleteSql[] = "DELETE FROM State WHERE ([ID] = ?)";
// The C++ literal gives SQL a single backslash as the escape character, the one
// endsWithTypePattern puts before wildcards; the two must change together.
constexpr char kListSql[] = "SELECT * FROM State WHERE ([ID] LIKE ? ESCAPE '\\')";

// The pattern of IDs ending in ".type", with the type's own wildcard characters taken literally.
std::wstring endsWithTypePattern(const std::wstring& type) {
    std::wstring pattern = L"%.";
    for (wchar_t c : type) {
        // The backslash is escaped too, or one in the type would be taken as the escape itself.
        // Type "A_1" gives "%.A\_1", which matches "x.A_1" but not "x.AB1".
        if (c == L'%' || c == L'_' || c == L'\\')
            pattern += L'\\';
        pattern += c;
    }
    return pattern;
}

bool recordExists(db::Connection& connection, const std::wstring& id) {
    db::Statement lookUp(connection, kLookUpSql);
    lookUp.bindText(1, id);
    return lookUp.step();
}

// Deleting an ID that has no row is no error: the statement just matches nothing, so removing a
// missing record succeeds.
void deleteRecord(db::Connection& connection, const std::wstring& id) {
    db::Statement remove(connection, kDeleteSql);
    remove.bindText(1, id);
    remove.step();
}

} // namespace

void CStateArchive::loadTexts() {
    m_deleteFailedText = APPCORE::loadCoreText(APPCORE::kStateDeleteFailed);
    m_initFailedText = APPCORE::loadCoreText(APPCORE::kStateInitFailed);
    m_loadFailedText = APPCORE::loadCoreText(APPCORE::kStateLoadFailed);
    m_storeFailedText = APPCORE::loadCoreText(APPCORE::kStateStoreFailed);
    m_storeFailedBecauseText = APPCORE::loadCoreText(APPCORE::kStateStoreFailedBecause);
}

void CStateArchive::fail(unsigned textId, const std::wstring& text, const std::wstring& argument,
                         const std::wstring& why) const {
    // Texts are loaded when the database thread opens the archive; before that, load them here.
    const std::wstring format = text.empty() ? APPCORE::loadCoreText(textId) : text;
    ExceptionInfo info;
    // The "because" text takes two arguments and the others one, so an empty why selects the
    // one-argument form.
    info.reason = why.empty() ? platform::format::formatW(std::locale(), format, argument)
                              : platform::format::formatW(std::locale(), format, argument, why);
    throw ArchiveException(info);
}

void CStateArchive::RemoveRecord(std::wstring id) {
    if (send(kRemoveRecord, &id) == 0)
        fail(APPCORE::kStateDeleteFailed, m_deleteFailedText, id);
}

// Unlike FindRecord, treats a missing record as an error. The auxiliary code lets a caller tell
// this case from a database failure, which FindRecord throws without it.
void CStateArchive::ReadRecord(std::wstring id, std::wstring type, std::wstring& output) {
    if (!FindRecord(id, std::move(type), output)) {
        ExceptionInfo info;
        info.reason = NotFoundText(id);
        info.auxiliary = ArchiveException::kRecordNotFound;
        throw ArchiveException(info);
    }
}

bool CStateArchive::FindRecord(std::wstring id, std::wstring type, std::wstring& output) {
    // Cleared first because the result is judged by whether output is empty; a text left from an
    // earlier call would pass for a found record.
    output.clear();
    const ReadRequest request{&id, &type, &output};
    if (send(kReadRecord, &request) == 0)
        fail(APPCORE::kStateLoadFailed, m_loadFailedText, id);
    return !output.empty();
}

std::wstring CStateArchive::NotFoundText(const std::wstring& id) {
    return platform::format::formatW(std::locale(), kNotFoundText, id);
}

void CStateArchive::WriteRecord(std::wstring id, std::wstring type, std::wstring state) {
    std::wstring why;
    // The request points at this call's locals, so it must not be used after send returns. The
    // handler fills why through it before the failure is reported here.
    const WriteRequest request{&id, &type, &state, &why};
    if (send(kWriteRecord, &request) == 0) {
        if (why.empty())
            fail(APPCORE::kStateStoreFailed, m_storeFailedText, id);
        else
            fail(APPCORE::kStateStoreFailedBecause, m_storeFailedBecauseText, id, why);
    }
}

// Names are appended to output, which is not cleared first.
void CStateArchive::ListRecords(std::vector<std::wstring>& output, std::wstring type) {
    const ListRequest request{&output, &type};
    if (send(kListRecords, &request) == 0)
        fail(APPCORE::kStateLoadFailed, m_loadFailedText, type);
}

CArchiveWindow::LRESULT CStateArchive::handleRequest(UINT message, LPARAM request) {
    switch (message) {
    case kRemoveRecord:
        return remove(*reinterpret_cast<const std::wstring*>(request));
    case kReadRecord:
        return read(*reinterpret_cast<const ReadRequest*>(request));
    case kWriteRecord:
        return write(*reinterpret_cast<const WriteRequest*>(request));
    case kListRecords:
        return list(*reinterpret_cast<const ListRequest*>(request));
    default:
        // An unknown message gives 0, which the callers take as failure.
        return 0;
    }
}

CArchiveWindow::LRESULT CStateArchive::remove(const std::wstring& id) {
    db::Connection& connection = openDatabase();
    db::Transaction transaction(connection);
    deleteRecord(connection, id);
    transaction.commit();
    return 1;
}

CArchiveWindow::LRESULT CStateArchive::read(const ReadRequest& request) {
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, kReadSql);
    statement.bindText(1, *request.id);
    statement.bindText(2, *request.type);
    const std::optional<int> state = statement.findColumn("State");
    // The last matching row wins; a record missing altogether leaves the output empty.
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        // Without a State column the output stays as FindRecord left it, empty.
        if (state)
            *request.output = APPCORE::textAt(statement, *state);
    }
    return 1;
}

// The ID alone decides between update and insert. The type is stored only on insert; an update
// leaves the row's type as it was. The lookup and the change share one transaction.
CArchiveWindow::LRESULT CStateArchive::write(const WriteRequest& request) try {
    db::Connection& connection = openDatabase();
    db::Transaction transaction(connection);
    const bool exists = recordExists(connection, *request.id);
    if (request.state->empty()) {
        if (exists)
            deleteRecord(connection, *request.id);
    } else if (exists) {
        // The state is the first parameter here and the ID the second, the reverse of the insert's
        // order.
        db::Statement update(connection, kUpdateSql);
        update.bindText(1, *request.state);
        update.bindText(2, *request.id);
        update.step();
    } else {
        db::Statement insert(connection, kInsertSql);
        insert.bindText(1, *request.id);
        insert.bindText(2, *request.type);
        insert.bindText(3, *request.state);
        insert.step();
    }
    transaction.commit();
    return 1;
} catch (const db::DatabaseError& error) {
    // The engine's words where the refusal is of no kind the user is told in his language.
    *request.why = APPCORE::knownRefusal(error.primaryCode()).value_or(platform::format::utf8ToWide(error.message()));
    // Rethrown so that the request still fails; why only adds the reason. Other exceptions bypass
    // this handler and leave why empty, so WriteRecord falls back to its general text.
    throw;
}

CArchiveWindow::LRESULT CStateArchive::list(const ListRequest& request) {
    db::Connection& connection = openDatabase();
    db::Statement statement(connection, kListSql);
    statement.bindText(1, endsWithTypePattern(*request.type));
    const std::optional<int> id = statement.findColumn("ID");
    for (int row = 0; row < kMaxRows && statement.step(); ++row) {
        if (!id)
            continue;
        // Cut the known ".type" suffix: the type itself may hold a dot ("TLX7.1CAL").
        const std::wstring name = APPCORE::textAt(statement, *id);
        // The added 1 is the dot. For type "TLX7.1CAL" the suffix is 10 characters, so
        // "A.TLX7.1CAL" with its 11 gives "A". The size check keeps the subtraction from wrapping
        // round on a shorter name.
        const std::size_t suffix = request.type->size() + 1;
        request.output->push_back(name.size() >= suffix ? name.substr(0, name.size() - suffix) : name);
    }
    return 1;
}
