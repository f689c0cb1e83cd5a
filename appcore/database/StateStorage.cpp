/*
 * Implements the state storage by passing each call to the process-wide analysis archive inside
 * translated, which changes the type of the exception but keeps its text. The objects hold no
 * data, so several of them act on the same records. Output parameters are written only after the
 * archive call has succeeded.
 */
#include "appcore/database/StateStorage.h"

#include "appcore/common/TextConversion.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/CStateArchive.h"
#include "utilities/HVXException.h"
#include "viscocommon/ArchiveException.h"

#include <boost/throw_exception.hpp>

namespace APPCORE {

namespace {

// Runs the archive operation; an ArchiveException leaves as HVXArchiveException with the same text.
template <class Operation>
void translated(Operation&& operation) {
    // The text is copied out so that the new exception is thrown after the handler has ended.
    // Exceptions of other types pass through unchanged.
    std::wstring reason;
    try {
        operation();
        return;
    } catch (const ArchiveException& error) {
        reason = error.getInfo().reason;
    }
    BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException(toUtf8(reason))
                          << HVXCMN::tagUserMessage(reason)
                          << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
}

} // namespace

std::shared_ptr<IStateStorage> GetStateStorage() {
    return std::make_shared<StateStorage>();
}

void StateStorage::deleteState(const std::wstring& id) {
    translated([&] { GetAnalysisArchive()->deleteState(id); });
}

void StateStorage::retrieveListOfStates(std::vector<std::wstring>& output, const std::wstring& type) const {
    translated([&] {
        // Collected in a local list first, so a failure part way leaves the caller's output as it
        // was.
        std::vector<std::wstring> names;
        GetAnalysisArchive()->listStates(names, type);
        output.insert(output.end(), names.begin(), names.end());
    });
}

void StateStorage::retrieveState(const std::wstring& id, const std::wstring& type, std::wstring& output) const {
    std::wstring state;
    bool found = false;
    // FindRecord tells a missing record by its result, not by an exception. The cast to a
    // reference throws std::bad_cast if the archive is of another class, and translated lets that
    // through.
    translated([&] { found = dynamic_cast<CStateArchive&>(*GetAnalysisArchive()).FindRecord(id, type, state); });
    if (!found) {
        const std::wstring reason = CStateArchive::NotFoundText(id);
        // Thrown outside translated, with the tag isStateNotFound looks for; failures of the
        // archive itself leave without it.
        BOOST_THROW_EXCEPTION(HVXCMN::HVXArchiveException(toUtf8(reason))
                              << HVXCMN::tagUserMessage(reason) << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
                              << tagStateNotFound(true));
    }
    output = state;
}

void StateStorage::storeState(const std::wstring& id, const std::wstring& type, const std::wstring& state) {
    translated([&] { GetAnalysisArchive()->storeState(id, type, state); });
}

} // namespace APPCORE
