/*
 * Saves the test actions of a tray set-up as lines of text and builds live actions from them
 * again. Saving turns an action into a line through GetActionInformation and
 * RetrieveActionParameters and stores the joined lines under the name from FormIndex. Loading
 * reads the text under that same name, cuts it up in ParseStateString and has CreateTestAction
 * look up the method among those the instrument offers now and ask the factory for the action. The
 * writer and the parser must agree on the separators, and records already saved depend on them
 * too.
 */
#include "kincore/InterimSampleTrayArchive.h"

#include "appcore/database/IStateStorage.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestActionFactory.h"
#include "kincore/RetrieveRankedMethodDescriptions.h"
#include "kincore/SampleTrayArchiveData.h"
#include "kincore/SampleTrayDataArchiveFilter.h"
#include "kincore/StoredTextEscape.h"
#include "platform/system/UserNumbers.h"
#include "utilities/HVXException.h"

namespace KV_COMMON {

namespace {

// InterimSampleTrayNameArchive lists and deletes these same records by this type and ending, so
// both must be changed together.
constexpr wchar_t kStateType[] = L"SampleTrayData";
constexpr wchar_t kNameEnding[] = L".SampleTrayData";
constexpr wchar_t kLineEnd = L'\n';
constexpr wchar_t kFieldStart = L'\v';

[[noreturn]] void throwIncompleteFilter() {
    BOOST_THROW_EXCEPTION(
        HVXCMN::HVXInvalidArgumentException("tray archive filter without instrument or factory")
        << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1));
}

} // namespace

std::wstring InterimSampleTrayArchive::getArchiveType() {
    return L"SampleTrayArchive";
}

InterimSampleTrayArchive::InterimSampleTrayArchive() = default;
InterimSampleTrayArchive::InterimSampleTrayArchive(const InterimSampleTrayArchive& other) = default;
InterimSampleTrayArchive&
InterimSampleTrayArchive::operator=(const InterimSampleTrayArchive& other) = default;
InterimSampleTrayArchive::~InterimSampleTrayArchive() = default;

void InterimSampleTrayArchive::deleteData(const std::wstring& key) {
    APPCORE::GetStateStorage()->deleteState(key);
}

std::wstring InterimSampleTrayArchive::getType() const {
    return getArchiveType();
}

void InterimSampleTrayArchive::retrieveData(ORVANTA_CMN::ArchiveDataList& data,
                                            const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    const auto& identity = dynamic_cast<const SampleTrayDataArchiveFilter&>(filter);
    std::wstring text;
    try {
        APPCORE::GetStateStorage()->retrieveState(FormIndex(identity), kStateType, text);
    } catch (const HVXCMN::HVXArchiveException& failure) {
        if (!APPCORE::isStateNotFound(failure))
            throw;
        return;
    }
    if (text.empty())
        return;
    auto record = std::make_shared<SampleTrayArchiveData>(identity);
    // Empty pointers are added as well, so an action that cannot be made again does not move the
    // ones after it.
    for (const SampleActionData& line : ParseStateString(text))
        record->actions.push_back(CreateTestAction(line, identity));
    data.push_back(std::move(record));
}

void InterimSampleTrayArchive::storeData(const ORVANTA_CMN::ArchiveDataBase& data) {
    const auto& setUp = dynamic_cast<const SampleTrayArchiveData&>(data);
    std::wstring text;
    // Skipping closes the gaps: an action, an empty pointer and another action are saved as two
    // lines and load as two neighbours.
    for (const std::shared_ptr<ORVANTA_CMN::IAction>& action : setUp.actions)
        if (action)
            text += GetActionInformation(action) + kLineEnd;
    if (text.empty())
        return; // an older set-up of the same name stays
    APPCORE::GetStateStorage()->storeState(FormIndex(setUp.identity()), kStateType, text);
}

std::wstring InterimSampleTrayArchive::FormIndex(const ORVANTA_CMN::ArchiveFilterBase& filter) const {
    const auto& identity = dynamic_cast<const SampleTrayDataArchiveFilter&>(filter);
    if (!identity.instrument)
        throwIncompleteFilter();
    // Set-up "Morning" on tube "T7" of a "TLX" instrument becomes "Morning:T7:TLX.SampleTrayData".
    // The name archive finds set-ups by the tube and type behind the set-up's name, so the order
    // matters.
    return identity.trayName + L':' + identity.tubeID + L':' + identity.instrument->instrumentType() +
           kNameEnding;
}

std::wstring
InterimSampleTrayArchive::GetActionInformation(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const {
    // The method name goes in unescaped, while the parser ends it at the first comma, so an
    // internal name must hold no comma, U+000B or line end. An action without parameters still
    // gets its second U+000B, without which the line would load as an empty action.
    std::wstring line;
    line += kFieldStart;
    line += action->description().name;
    line += L',';
    line += EscapeStoredText(action->getID());
    line += kFieldStart;
    if (const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(action))
        line += RetrieveActionParameters(configurable);
    return line;
}

std::wstring InterimSampleTrayArchive::RetrieveActionParameters(
    const std::shared_ptr<ORVANTA_CMN::IConfigurable>& configurable) const {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    configurable->configParameters(descriptions, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    // Stored: numbers in the classic form, whatever the user's settings.
    const platform::numbers::StoredTextScope stored;
    std::wstring text;
    for (const ORVANTA_CMN::ItemDescription& description : descriptions) {
        const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter =
            configurable->getConfigParameter(description.key, 0);
        if (parameter)
            text += L'[' + description.key + L']' + EscapeStoredText(parameter->toString(L""));
    }
    return text;
}

// A line without its "," or second U+000B keeps its place with an empty method name, which loads
// as an empty action.
std::vector<InterimSampleTrayArchive::SampleActionData>
InterimSampleTrayArchive::ParseStateString(const std::wstring& text) const {
    std::vector<SampleActionData> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find(kLineEnd); end != std::wstring::npos; end = text.find(kLineEnd, start)) {
        const std::wstring line = text.substr(start, end - start);
        start = end + 1;
        SampleActionData entry;
        // The search starts behind the leading U+000B; on an empty line it simply finds nothing.
        // For U+000B "Oil,7" U+000B "[k]1" the comma is at 4 and the second U+000B at 6, which
        // gives the name "Oil", the identifier "7" and the parameters "[k]1".
        const std::size_t comma = line.find(L',', 1);
        const std::size_t fieldStart =
            comma == std::wstring::npos ? comma : line.find(kFieldStart, comma + 1);
        if (!line.empty() && line[0] == kFieldStart && fieldStart != std::wstring::npos) {
            entry.methodName = line.substr(1, comma - 1);
            entry.id = UnescapeStoredText(line.substr(comma + 1, fieldStart - comma - 1));
            entry.parameters = line.substr(fieldStart + 1);
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

std::shared_ptr<ORVANTA_CMN::IAction>
InterimSampleTrayArchive::CreateTestAction(const SampleActionData& line,
                                           const SampleTrayDataArchiveFilter& filter) const {
    // Checked here and not in retrieveData, so a filter without a factory fails once there is a
    // line to turn into an action, not when nothing is saved.
    if (!filter.instrument || !filter.actionFactory)
        throwIncompleteFilter();
    std::vector<ORVANTA_CMN::ActionDescription> methods;
    RetrieveRankedMethodDescriptions()(methods, *filter.instrument, filter.tubeIndex, *filter.actionFactory,
                                       L"", L"");
    for (const ORVANTA_CMN::ActionDescription& method : methods) {
        if (method.name != line.methodName)
            continue;
        std::shared_ptr<ORVANTA_CMN::IAction> action = filter.actionFactory->createAction(
            method, *filter.instrument, filter.tubeIndex, line.parameters, nullptr);
        // The identifier is no part of the parameter text and has to be set separately. If the
        // factory answers with no action, an empty pointer takes the line's place.
        if (action)
            action->setID(line.id);
        return action;
    }
    return nullptr;
}

} // namespace KV_COMMON
