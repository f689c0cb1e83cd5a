/*
 * Runs a kinematic viscosity test on one tube, at one bath temperature or at several in turn.
 * run() waits for the tray, prepares the test and repeats determinations until the cached results
 * contain a matching set or the permitted number is used up. Results go from the cache through
 * DropCriteriaEvaluator into the sample record, which is then stored. The base's action lock
 * guards the record, the id and the disabled flag, while a separate wait mutex lets abort() cut
 * waits short. After a run at several temperatures the bath is returned to its resting state
 * unless a fatal error ended the tests.
 */
#include "kincore/CommonKVTestAction.h"

#include "framework/ErrorInfo.h"
#include "framework/IActionWatcher.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IControlSource.h"
#include "framework/IErrorLogger.h"
#include "framework/InterimSecurityManager.h"
#include "framework/NumericDataItems.h"
#include "kincore/DropCriteriaEvaluator.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/IKinematicSample.h"
#include "kincore/IMultiTempCheckAction.h"
#include "kincore/ISupportsBathCooling.h"
#include "kincore/KVOperationStatus.h"
#include "kincore/KincoreStrings.h"
#include "kincore/StoredTextEscape.h"
#include "kincore/TargetBulb.h"
#include "utilities/StringUtilities.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <utility>

namespace KV_COMMON {

namespace {

constexpr unsigned kSampleCommentNameId = 410;
constexpr unsigned kSampleCommentDescriptionId = 411;
constexpr unsigned kNoDeterminationMessageId = 202;
constexpr const wchar_t* kMiscellaneous = L"Miscellaneous";
constexpr std::uint32_t kSampleCommentLength = 30;

constexpr const wchar_t* kDropPrefix = L"Drop ";
constexpr const wchar_t* kPullPrefix = L"Pull ";
constexpr const wchar_t* kDropDescription = L"Simulated drop time for a given determination in 100th second.";
constexpr const wchar_t* kPullDescription = L"Simulated pull time for a given determination in 100th second.";
constexpr unsigned kDefaultSimulatedCount = 4;
// In hundredths of a second, as the two descriptions say, so 100 simulates a drop or pull of one
// second.
constexpr std::uint16_t kDefaultSimulatedTime = 100;

constexpr const wchar_t* kTestTemperatureFormat = L"%.2f";
// Gives 18 significant digits, more than the 17 that identify a double, so the text of the mark
// reads back as exactly the same value.
constexpr const wchar_t* kUnsetTemperatureFormat = L"%.17e";
// A test-temperature parameter holding this value is not set.
constexpr double kUnsetTemperature = std::numeric_limits<double>::max();

// Above this bath temperature the tolerance is at least kHotTolerance.
constexpr double kHotTemperature = 100.0;
constexpr double kHotTolerance = 0.05;
// Coolers run only below this bath temperature.
constexpr double kCoolerLimit = 40.0;
// The coolers of a bath returning to rest are switched off once it is this close above its target.
constexpr double kCoolEnough = 0.5;

// Cannot collide with a real bath: the bath count is a std::uint8_t, so the highest index is 254.
constexpr std::uint8_t kNoBath = 255;
// Average temperature written into the record of a failed test.
constexpr double kFailedTestTemperature = 1e-7;

// The classic locale keeps the decimal point a dot whatever the user's settings, so toNumber() can
// read the text back; 37.778 becomes 37.78.
std::wstring formatFixed2(double value) {
    std::wstring text;
    HVXCMN::FormatStringW(text, L"%.2f", &std::locale::classic(), value);
    return text;
}

// The unset mark as it travels in parameter texts: 1.79769313486231571e+308.
std::wstring unsetTemperatureText() {
    std::wstring text;
    HVXCMN::FormatStringW(text, kUnsetTemperatureFormat, &std::locale::classic(), kUnsetTemperature);
    return text;
}

// A number written in the classic locale; false when the text holds none.
bool toNumber(const std::wstring& text, double& value) {
    // Only the leading number is read, so "40.00 C" gives 40. The output is assigned on success
    // alone, which lets callers keep their own default when the text is empty or not a number.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double read = 0.0;
    stream >> read;
    if (stream.fail())
        return false;
    value = read;
    return true;
}

std::wstring currentUserName() {
    return ClientSideSecurityManager()->currentUserName();
}

} // namespace

// The base's action lock for the length of a scope. No operation of the base may be called under it.
class CommonKVTestAction::ActionLock {
public:
    explicit ActionLock(CommonKVTestAction& action) : m_action(action) { m_action.Lock(); }
    ActionLock(const ActionLock&) = delete;
    ActionLock& operator=(const ActionLock&) = delete;
    ~ActionLock() { m_action.Unlock(); }

private:
    CommonKVTestAction& m_action;
};

CommonKVTestAction::CommonKVTestAction(const ORVANTA_CMN::ActionDescription& description,
                                       IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                                       std::shared_ptr<IKinematicSample> sample)
    : CommonCommandAction(description, instrument), m_instrument(instrument), m_tubeIndex(tubeIndex),
      m_averager(std::make_unique<KV_COMMON::TemperatureAverager>(instrument,
                                                                  DetermineBathIndex(instrument, tubeIndex))),
      m_sample(std::move(sample)) {
    // Must come before AddParameters(), which reads the comment of the sample. Later code
    // dereferences m_sample without testing it again.
    if (!m_sample)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("CommonKVTestAction: a test needs a sample record."));
    AddParameters();
    InitializeDropCriteria();
    InitializeSimulatedTestTimes(kDefaultSimulatedCount, kDefaultSimulatedTime);
}

CommonKVTestAction::~CommonKVTestAction() {
    // Stops the averaging thread before the rest goes.
    m_averager.reset();
}

// ---- IAction ----

void CommonKVTestAction::abort() {
    // The base records the abort before the mutex is taken. A waiter tests CheckForAbort() under
    // that mutex, so it either sees the request or is already waiting when the notification comes;
    // the reverse order could lose the wake-up for a whole poll period.
    CommonCommandAction::abort();
    std::lock_guard lock(m_waitMutex);
    if (m_pause)
        m_pause->wake();
    m_waitChanged.notify_all();
}

bool CommonKVTestAction::disabled() const {
    // ActionLock needs a non-const action to lock it; the cast serves that purpose only and the
    // object's data stays unchanged.
    auto& self = const_cast<CommonKVTestAction&>(*this);
    ActionLock lock(self);
    return m_disabled;
}

std::wstring CommonKVTestAction::getID() const {
    auto& self = const_cast<CommonKVTestAction&>(*this);
    ActionLock lock(self);
    return m_id;
}

void CommonKVTestAction::refresh() {}

bool CommonKVTestAction::rerunAfterSignalPause() const {
    return false;
}

void CommonKVTestAction::setID(const std::wstring& id) {
    ActionLock lock(*this);
    m_id = id;
}

// Two variables steer the run. proceed says whether the following steps may go on and is finally
// handed to ProcessTestEnd(). runStatus keeps the outcome of the last temperature apart from
// status(), which later steps, such as waiting for the wash, can overwrite.
void CommonKVTestAction::run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& givenContext) {
    using namespace ORVANTA_CMN;
    const RunScope scope(*this);
    const std::wstring context = givenContext.empty() ? Context() : givenContext;

    ResetForRun();
    if (watcher)
        watcher->onActionBegin(context);
    const std::shared_ptr<IInstrumentErrorClient> errorClient = ErrorClientFromThis();
    {
        // Unregisters from the instrument however the run ends.
        struct Registration {
            CommonKVTestAction& action;
            const std::shared_ptr<IInstrumentErrorClient>& client;
            ~Registration() {
                try {
                    action.m_instrument.removeErrorClient(client);
                } catch (...) {
                    // A destructor must not throw; the client is detached with the action anyway.
                }
                action.SetErrorLogger(nullptr);
            }
        } registration{*this, errorClient};
        // The guard above already exists at this point, so the client is removed and the logger
        // cleared even if this call throws.
        SetErrorLogger(m_instrument.addErrorClient(errorClient));
        ParseContext(context);
        SetActionStatus(ActionRunning);

        bool proceed = WaitForTray();
        PauseStatusIntervals(2);
        if (proceed)
            proceed = PrepareTest(watcher, context);

        if (!proceed) {
            // Only an error leaves a failed record in the archive; an aborted start stores
            // nothing.
            if (status() == ActionEndedWithError)
                SaveFailedTestToArchive(watcher, context);
        } else {
            std::vector<std::wstring> temperatures;
            RetrieveTestTemperatures(temperatures);
            TemperatureInfo resting;
            // Without a status the resting temperature is not known: the test then runs once at
            // whatever the bath holds and never changes it.
            if (!RetrieveRestingBathState(resting))
                temperatures.clear();
            const bool single = temperatures.empty();
            // Puts the resting temperature in as the sole entry, so the loop below also serves the
            // plain test. Its text is empty when there was no status; restingKnown is then false
            // and nothing is skipped.
            if (single)
                temperatures.push_back(resting.temperature);
            ActionStatus runStatus = status();
            // Known values are numbered from 2 for temperatures that need a bath change. With the
            // bath resting at 40.00 and a list of 25.00, 40.00 and 100.00, 25.00 is skipped, 40.00
            // runs without a change, and 100.00 selects the designator followed by " 2".
            int counter = 2;
            bool fatal = false;
            double restingValue = 0.0;
            const bool restingKnown = toNumber(resting.temperature, restingValue);

            for (const std::wstring& temperature : temperatures) {
                double value = 0.0;
                // Temperatures below the resting one are passed over. If either text is not a
                // number, the comparison cannot be made and the temperature is kept.
                if (restingKnown && toNumber(temperature, value) && restingValue > value)
                    continue;

                // Comparing texts is enough here because both sides were written by formatFixed2()
                // with two decimals. An equal text means the bath is already there, so no change
                // is sent.
                if (!single && temperature != resting.temperature) {
                    if (auto* check = dynamic_cast<IMultiTempCheckAction*>(this)) {
                        std::wstring key;
                        HVXCMN::FormatStringW(key, check->knownValueDesignator() + L" %d", &std::locale::classic(),
                                              counter);
                        check->selectKnownValue(key);
                        ++counter;
                    }
                    // The tolerance and the cooler state are worked out anew for this temperature
                    // from the resting values, which themselves stay untouched for the return to
                    // rest.
                    const TemperatureInfo info{temperature, CheckTempTolerance(temperature, resting.tolerance),
                                               resting.hasCoolers,
                                               DetermineCoolerState(temperature, resting.hasCoolers,
                                                                    resting.coolersEnabled)};
                    // A pending abort has to be noted before Reset() prepares the action for the
                    // next temperature; otherwise the run could carry on as if nobody had asked it
                    // to stop.
                    if (TakeAbortBeforeReset(runStatus)) {
                        proceed = false;
                        break;
                    }
                    Reset();
                    proceed = UpdateBathTemperature(info, watcher, context);
                    PauseStatusIntervals(1);
                    if (proceed) {
                        proceed = WaitForTray();
                        PauseStatusIntervals(2);
                    }
                }

                if (proceed) {
                    const bool ok = RunDeterminations(watcher, context);
                    runStatus = status();
                    if (ok) {
                        // Both texts are fetched before the lock is taken, since operations of the
                        // base must not be called while it is held.
                        const std::wstring comment = SampleComment();
                        const std::wstring methodName = description().name;
                        {
                            ActionLock lock(*this);
                            m_sample->comment(comment);
                            m_sample->methodName(methodName);
                        }
                        StoreResult(watcher, context);
                        // The finished result has been stored by now, even if the action was
                        // aborted in the meantime; the abort only prevents further temperatures.
                        if (runStatus == ActionAborted) {
                            proceed = false;
                            break;
                        }
                        continue;
                    }
                } else {
                    // The bath change may have failed or been aborted.
                    runStatus = status();
                }

                if (runStatus == ActionEndedWithError) {
                    SaveFailedTestToArchive(watcher, context);
                    const std::shared_ptr<ErrorInfo> failure = error();
                    if (failure && failure->level >= HVXCMN::HVXLevel1) {
                        // The test end must not be told to go on: it would mark the action completed.
                        fatal = true;
                        proceed = false;
                        break;
                    }
                    // A lesser error costs this temperature only. The failed record has been saved
                    // and the next temperature is tried.
                    continue;
                }
                if (runStatus == ActionAborted) {
                    proceed = false;
                    break;
                }
            }

            // Runs after an abort as well, so the bath is not left at a test temperature. The
            // return value of the abort check is ignored on purpose here: it only updates
            // runStatus, which then blocks disabling and washing. After a fatal error the bath is
            // left as it is.
            if (!single && !fatal) {
                TakeAbortBeforeReset(runStatus);
                Reset();
                TemperatureInfo info = resting;
                // Coolers are turned on for the way down even if they were off at rest. The copy
                // is changed, not resting, because the original setting is needed again to switch
                // them back.
                if (info.hasCoolers)
                    info.coolersEnabled = true;
                UpdateBathTemperature(info, watcher, context);
                PauseStatusIntervals(1);
            }

            // Done after success and after errors alike, so a test that has had its turn is marked
            // disabled; an aborted one stays enabled.
            if (runStatus != ActionAborted)
                Disable();

            // The loop sets this flag only when it stops early, so the error of the last outcome
            // is examined once more before deciding on the wash.
            if (!fatal) {
                const std::shared_ptr<ErrorInfo> failure = error();
                fatal = runStatus == ActionEndedWithError && failure && failure->level >= HVXCMN::HVXLevel1;
            }
            // An aborted or fatally failed test skips the wash; a test that ended with a lesser
            // error is still washed.
            if (runStatus != ActionAborted && !fatal)
                proceed = WashTubeAfterTest(watcher, context);

            if (!single && proceed) {
                // The coolers were forced on for the return to rest; switch them back off once the
                // bath is close to its target, while the wash still runs or after it.
                const bool coolersToSwitchOff = resting.hasCoolers && !resting.coolersEnabled;
                // Remembers that the resting cooler setting has been sent, so it is not sent again
                // at every poll or after the loop.
                bool cooled = false;
                while (TrayBusy()) {
                    if (CheckForAbort()) {
                        proceed = false;
                        break;
                    }
                    if (CommunicationLost()) {
                        SetActionStatus(ActionEndedWithError);
                        proceed = false;
                        break;
                    }
                    if (!cooled && coolersToSwitchOff) {
                        const std::shared_ptr<const IKinematicInstrumentStatus> now = m_instrument.currentStatus();
                        const std::uint8_t element = ElementIndex();
                        // With a target of 40.0 degrees, a bath at 40.4 is 0.4 above it and
                        // passes, while one at 40.6 keeps its coolers for another poll.
                        if (now && now->currentTemperature(element) - now->targetTemperature(element) < kCoolEnough) {
                            // A refused update leaves the flag false, so the switch is tried again
                            // at the next poll or after the wash.
                            cooled = UpdateBathTemperature(resting, watcher, context);
                            PauseStatusIntervals(1);
                        }
                    }
                    WaitForAbortOrTimeout(m_trayPollPeriod);
                }
                // Reached when the wash ended before the bath was close enough, and also after an
                // abort or lost communication. The setting is then sent without looking at the
                // temperature, so the forced coolers do not stay on.
                if (!cooled && coolersToSwitchOff) {
                    UpdateBathTemperature(resting, watcher, context);
                    PauseStatusIntervals(1);
                    if (WaitWhileTrayBusy() != TrayWait::Ready)
                        proceed = false;
                }
            }
        }

        // Still inside the registration's scope, so errors raised while ending the test reach the
        // client. The watcher hears of the finish only after the client has been removed.
        if (ProcessTestEnd(proceed, watcher, context))
            SetActionStatus(ActionCompleted);
    }
    if (watcher)
        watcher->onActionFinish(context);
}

// ---- IConfigurable ----

void CommonKVTestAction::classifications(std::vector<std::wstring>& out) const {
    // An empty classification asks for the general list, which leaves out the miscellaneous
    // entries of the data map and the simulated times. The search before each insertion keeps
    // names unique, including those already in the caller's list.
    std::vector<ORVANTA_CMN::ItemDescription> items;
    configParameters(items, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& item : items) {
        if (!item.classification.empty() && std::find(out.begin(), out.end(), item.classification) == out.end())
            out.push_back(item.classification);
    }
}

void CommonKVTestAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                          const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level,
                                          std::uint8_t bath) const {
    // Simulated times are listed only when asked for by their own classification, and then for the
    // highest level used here, whatever level the caller passed.
    if (classification == SimulatedKVTestTimes::kClassification) {
        m_dropTimes.configParameters(out, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
        m_pullTimes.configParameters(out, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
        return;
    }
    // An empty classification means every one except kMiscellaneous, so the sample comment shows
    // up only when that classification is named.
    const auto matches = [&classification](const std::wstring& own) {
        return classification.empty() ? own != kMiscellaneous : own == classification;
    };

    // The drop criteria list every item whatever the classification; keep those asked for.
    std::vector<ORVANTA_CMN::ItemDescription> criteria;
    m_dropCriteria.configParameters(criteria, classification, level, bath);
    for (ORVANTA_CMN::ItemDescription& item : criteria) {
        if (classification.empty() || item.classification == classification)
            out.push_back(std::move(item));
    }

    // Sorts the parameters by id instead of by key. A multimap is used so that parameters sharing
    // an id are all listed; a plain map would keep just one of them.
    std::multimap<std::uint32_t, const ORVANTA_CMN::IConfigParameter*> byId;
    for (const auto& [key, parameter] : m_dataMap) {
        if (parameter && parameter->userAccessLevel() <= level && matches(parameter->itemDescription().classification))
            byId.emplace(parameter->id(), parameter.get());
    }
    for (const auto& [id, parameter] : byId)
        out.push_back(parameter->itemDescription());
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> CommonKVTestAction::getConfigParameter(const std::wstring& key,
                                                                                      std::uint8_t bath) const {
    // The first holder that knows the key wins: drop criteria, drop times, pull times, then the
    // data map. A data map entry with a key used by one of the others would never be found here.
    if (auto parameter = m_dropCriteria.getConfigParameter(key, bath))
        return parameter;
    if (auto parameter = m_dropTimes.getConfigParameter(key, bath))
        return parameter;
    if (auto parameter = m_pullTimes.getConfigParameter(key, bath))
        return parameter;
    const auto found = m_dataMap.find(key);
    return found == m_dataMap.end() ? nullptr : found->second;
}

std::shared_ptr<const IKinematicSample> CommonKVTestAction::getKVSampleInfo() {
    return CurrentTestSample();
}

// ---- IMultiTemperatureInfoProvider ----

ORVANTA_CMN::TemperatureUnits CommonKVTestAction::getAvailableTemperatures(std::list<double>& temperatures,
                                                                           std::uint8_t bath) const {
    // Temperatures are asked for only while the instrument is under remote control. Otherwise the
    // list is left as the caller passed it and the unit is Celsius.
    if (ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = RemoteMultiTempProvider())
        return provider->getAvailableTemperatures(temperatures, bath);
    return ORVANTA_CMN::TemperatureCelsius;
}

std::wstring CommonKVTestAction::multiTempClassification() const {
    // Unlike the list of temperatures, the classification does not depend on remote control: an
    // instrument that is a provider is enough.
    ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = GetMultiTempInfoProvider();
    return provider ? provider->multiTempClassification() : std::wstring();
}

std::wstring CommonKVTestAction::multiTempDesignator() const {
    ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = GetMultiTempInfoProvider();
    return provider ? provider->multiTempDesignator() : std::wstring();
}

// Adds up the tubes bath by bath until the sum exceeds the index. With two baths of two tubes
// each, index 2 is not below 2 after bath 0 but is below 4 after bath 1, so the result is 1. An
// index past the last tube gives kNoBath.
std::uint8_t CommonKVTestAction::DetermineBathIndex(const IKinematicInstrument& instrument, std::uint8_t tubeIndex) {
    std::uint8_t tubes = 0;
    const std::uint8_t baths = instrument.numBaths();
    for (std::uint8_t bath = 0; bath < baths; ++bath) {
        tubes = static_cast<std::uint8_t>(tubes + instrument.numTubesInBath(bath));
        if (tubeIndex < tubes)
            return bath;
    }
    return kNoBath;
}

// ---- Command-action operations ----

std::wstring CommonKVTestAction::CurrentOperationStatus() {
    const std::shared_ptr<const IKinematicInstrumentStatus> status = m_instrument.currentStatus();
    return FormatOperationStatus(status.get(), ElementIndex());
}

std::shared_ptr<ORVANTA_CMN::ErrorInfo>
CommonKVTestAction::MakeErrorRecord(const std::wstring& errorText, const std::string& developerText,
                                    HVXCMN::HVXExceptionLevel level) const {
    auto record = std::make_shared<ORVANTA_CMN::ErrorInfo>();
    record->timeStamp = boost::posix_time::second_clock::local_time();
    record->level = level;
    record->message = errorText;
    record->developerMessage = developerText;
    // Indices count from 0 and the record counts from 1, so element 0 is reported as tray 1. An
    // invalid index leaves the field at its initial value.
    if (ValidElementIndex())
        record->tray = static_cast<std::uint8_t>(ElementIndex() + 1);
    if (ValidSampleIndex())
        record->sample = static_cast<std::uint8_t>(SampleIndex() + 1);
    record->technician = currentUserName();
    record->instrumentID = m_instrument.instrumentSignature().identificationText;
    record->instrumentType = m_instrument.instrumentType();
    if (const std::shared_ptr<const IKinematicInstrumentStatus> status = m_instrument.currentStatus()) {
        // The bulb comes from the last result in the current status; without a status, or with
        // NoBulb, the record's bulb is not set.
        const std::uint8_t bulb = status->lastTestResult(ElementIndex()).bulb;
        if (bulb != NoBulb)
            record->bulb = bulb;
    }
    record->sampleID = getID();
    return record;
}

bool CommonKVTestAction::ReportError(const std::wstring& errorText, const std::string& developerText,
                                     HVXCMN::HVXExceptionLevel level, bool noLog) {
    const std::shared_ptr<ORVANTA_CMN::ErrorInfo> record = MakeErrorRecord(errorText, developerText, level);

    // The logger is called outside the action lock: it may call back into the action.
    const std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger = noLog ? nullptr : GetErrorLogger();
    if (logger)
        logger->logError(record);
    // The base receives the record whether or not it was logged. The return value tells only
    // whether a logger was called.
    CommonCommandAction::ReportError(record);
    return logger != nullptr;
}

bool CommonKVTestAction::WaitForOperationFinish() {
    const std::shared_ptr<const IKinematicInstrumentStatus> status = m_instrument.currentStatus();
    return status && status->trayIsBusy(ElementIndex()) && !TrayBusy();
}

// Asked at each poll while the tray is busy. A true answer ends the wait with
// ActionEndedWithError; this implementation reports no loss.
bool CommonKVTestAction::CommunicationLost() {
    return false;
}

// Decides the validity flag of the record after the determinations; here a sample is valid exactly
// when a matching set was found.
bool CommonKVTestAction::CheckSampleValidity(bool matched) {
    return matched;
}

std::wstring CommonKVTestAction::CheckTempTolerance(const std::wstring& temperature,
                                                    const std::wstring& tolerance) const {
    double degrees = 0.0;
    double allowed = 0.0;
    // A bath above 100 degrees gets at least 0.05: "120.00" with "0.02" becomes "0.05", while
    // "100.00" keeps "0.02" because the comparison is strict. Texts that are not numbers leave the
    // tolerance unchanged.
    if (toNumber(temperature, degrees) && toNumber(tolerance, allowed) && degrees > kHotTemperature &&
        allowed < kHotTolerance)
        return formatFixed2(kHotTolerance);
    return tolerance;
}

bool CommonKVTestAction::DetermineCoolerState(const std::wstring& temperature, bool hasCoolers,
                                              bool coolersEnabled) const {
    if (!hasCoolers || !coolersEnabled)
        return false;
    double degrees = 0.0;
    // Coolers that are enabled stay so when the temperature cannot be read. Otherwise the limit
    // itself counts as too warm: 39.99 keeps them on, 40.00 turns them off.
    if (!toNumber(temperature, degrees))
        return true;
    return !(degrees >= kCoolerLimit);
}

const KVDropCriteria& CommonKVTestAction::GetDropCriteria() const {
    return m_dropCriteria;
}

// ---- Helpers for subclasses ----

void CommonKVTestAction::CacheKVResult(const KVTestResult& result) {
    // The position in this cache is the determination's index, used by the evaluator, the matched
    // indices and UpdateTestSampleResult(). Results must therefore be added in the order of the
    // determinations.
    m_resultCache.push_back(result);
}

// An index past the cached results returns false and leaves the caller's result untouched.
bool CommonKVTestAction::GetKVResult(unsigned i, KVTestResult& result) const {
    if (i >= m_resultCache.size())
        return false;
    result = m_resultCache[i];
    return true;
}

bool CommonKVTestAction::InMatchedSet(unsigned i) const {
    return std::find(m_matchedIndices.begin(), m_matchedIndices.end(), i) != m_matchedIndices.end();
}

// Hands out the pointer itself, without the lock, so a subclass can exchange the record. It must
// not become null, as the rest of the class uses it unchecked.
std::shared_ptr<IKinematicSample>& CommonKVTestAction::GetTestSampleResultPtr() {
    return m_sample;
}

std::shared_ptr<const IKinematicSample> CommonKVTestAction::GetTestSampleResultCPtr() const {
    return m_sample;
}

std::unique_ptr<KV_COMMON::TemperatureAverager>& CommonKVTestAction::TemperatureAverager() {
    return m_averager;
}

std::uint8_t CommonKVTestAction::TubeIndex() const {
    return m_tubeIndex;
}

IKinematicInstrument& CommonKVTestAction::KinematicInstrument() const {
    return m_instrument;
}

void CommonKVTestAction::Disable() {
    ActionLock lock(*this);
    m_disabled = true;
}

void CommonKVTestAction::Enable() {
    ActionLock lock(*this);
    m_disabled = false;
}

// Reads text of the form [key]value[key]value. In "[A]1[B]2" the brackets of the first key are at
// 0 and 2 and the next one opens at 4, so the value is the one character at 3. Text before the
// first bracket is ignored, an unclosed bracket ends the reading, and unknown keys are skipped.
void CommonKVTestAction::InitializeParameters(const std::wstring& text) {
    ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = GetMultiTempInfoProvider();
    const std::wstring designator = provider ? provider->multiTempDesignator() : std::wstring();
    const std::wstring unset = unsetTemperatureText();
    std::vector<std::wstring> temperatures;

    std::size_t open = text.find(L'[');
    while (open != std::wstring::npos) {
        const std::size_t close = text.find(L']', open + 1);
        if (close == std::wstring::npos)
            break;
        const std::size_t next = text.find(L'[', close + 1);
        const std::wstring key = text.substr(open + 1, close - open - 1);
        // Saved tray set-ups escape the separators inside values.
        const std::wstring value = UnescapeStoredText(
            text.substr(close + 1, next == std::wstring::npos ? std::wstring::npos : next - close - 1));
        // Advanced before the parameter is looked up, so the continue below moves on to the next
        // pair instead of repeating this one.
        open = next;

        const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = getConfigParameter(key, 0);
        if (!parameter)
            continue;
        // Test temperatures are collected in the order of the text and not set under their own
        // keys. Dropping the unset ones here closes gaps, as the readers stop at the first unset
        // parameter.
        if (provider && !designator.empty() && key.find(designator) != std::wstring::npos) {
            if (value != unset)
                temperatures.push_back(value);
        } else {
            // Counts the evaluator could not finish with are refused here, where they come in.
            KVDropCriteria::setCheckedValue(*parameter, value);
        }
    }
    // When the text brings no set temperature, the existing temperature parameters keep their
    // values.
    if (!temperatures.empty())
        ReorderMultiTempParameters(temperatures, multiTempClassification());
}

// A real instrument gets no simulated times, so both lists stay as constructed and the getters
// below return 0.
void CommonKVTestAction::InitializeSimulatedTestTimes(unsigned count, std::uint16_t time) {
    if (!m_instrument.isSimulated())
        return;
    m_dropTimes.initialize(kDropPrefix, kDropDescription, count, time);
    m_pullTimes.initialize(kPullPrefix, kPullDescription, count, time);
}

std::uint16_t CommonKVTestAction::SimulatedDropTime(unsigned i) const {
    return m_instrument.isSimulated() ? m_dropTimes.testTime(i) : 0;
}

std::uint16_t CommonKVTestAction::SimulatedPullTime(unsigned i) const {
    return m_instrument.isSimulated() ? m_pullTimes.testTime(i) : 0;
}

void CommonKVTestAction::AddParameterToDataMap(const std::wstring& key,
                                               std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter) {
    m_dataMap[key] = std::move(parameter);
}

const ORVANTA_CMN::ConfigParameterMap& CommonKVTestAction::GetDataMap() const {
    return m_dataMap;
}

ORVANTA_CMN::IControlSource* CommonKVTestAction::GetControlSource() const {
    // Null when the instrument does not also implement this interface, so callers have to test the
    // result.
    return dynamic_cast<ORVANTA_CMN::IControlSource*>(&m_instrument);
}

ORVANTA_CMN::IMultiTemperatureInfoProvider* CommonKVTestAction::GetMultiTempInfoProvider() const {
    return dynamic_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider*>(&m_instrument);
}

void CommonKVTestAction::SetTrayPollPeriod(std::chrono::milliseconds period) {
    m_trayPollPeriod = period;
}

// ---- Private ----

void CommonKVTestAction::AddParameters() {
    // The parameter starts with the comment already in the sample record. SampleComment() reads it
    // back later, and run() writes it into the record just before storing.
    ORVANTA_CMN::AddWString(m_dataMap, m_sample->comment(), 0, LoadKincoreString(kSampleCommentNameId),
                            LoadKincoreString(kSampleCommentDescriptionId), kSampleCommentKey, kMiscellaneous,
                            kMiscellaneous, kSampleCommentLength, std::wstring(), ORVANTA_CMN::UserAccessLevel3);
}

void CommonKVTestAction::InitializeDropCriteria() {
    // The instrument is asked with the tube index where it expects a bath: with one tube per bath
    // the two are the same.
    m_instrument.dropCriteria(m_dropCriteria, m_tubeIndex);
}

bool CommonKVTestAction::MatchedSet() {
    // Judges all results cached so far, not only the newest, and has the evaluator fill
    // m_matchedIndices.
    return DropCriteriaEvaluator()(m_resultCache, m_matchedIndices, GetDropCriteria());
}

bool CommonKVTestAction::RunDeterminations(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                           const std::wstring& context) {
    // Starts from an empty cache, since the same action runs this once for each temperature and
    // earlier results must not take part in the new match.
    ResetResult();
    bool matched = false;
    bool ranAny = false;
    bool result = true;
    for (unsigned i = 0;; ++i) {
        // The limit is read on every pass. A maximum of 0 ends the loop at once and leads to the
        // error below it.
        if (i >= GetDropCriteria().maxDeterminations())
            break;
        if (CheckForAbort()) {
            SetActionStatus(ORVANTA_CMN::ActionAborted);
            result = false;
            break;
        }
        result = PerformDetermination(i, watcher, context);
        if (!result)
            break;
        // The set is judged before the record is updated, but the loop is left only afterwards, so
        // the determination that completes the match is recorded too.
        matched = MatchedSet();
        UpdateTestSampleResult(i);
        ranAny = true;
        if (matched)
            break;
    }
    // Both conditions are needed: an abort or a failed first determination also leaves ranAny
    // false, but has set result to false and must keep its own status. The level reported here is
    // one that run() treats as fatal.
    if (!ranAny && result) {
        // Nothing to store as a result: the test failed, and so will every other with these rules.
        ReportError(LoadKincoreString(kNoDeterminationMessageId), "No determination was run.", HVXCMN::HVXLevel1,
                    false);
        SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
        return false;
    }
    // Also reached after an abort or a failed determination, so the results gathered until then
    // still get their validity flag and matched indices.
    const bool valid = ranAny && CheckSampleValidity(matched);
    {
        ActionLock lock(*this);
        m_sample->valid(valid);
    }
    if (matched)
        SetValidMatchedIndices();
    else
        SetInvalidMatchedIndices();
    return result;
}

void CommonKVTestAction::ResetResult() {
    m_resultCache.clear();
    {
        ActionLock lock(*this);
        m_sample->clearEffluxTimes();
        m_sample->bulbUsed(NoBulb);
    }
    // Indices of an earlier set would point into the emptied cache.
    m_matchedIndices.clear();
    // Resets the averager's data through the arrow; with a dot the smart pointer would destroy the
    // averager, as the destructor does.
    m_averager->reset();
}

void CommonKVTestAction::SetValidMatchedIndices() {
    ActionLock lock(*this);
    // Cache positions are used directly as efflux time indices, which holds because
    // UpdateTestSampleResult() passes on the times in the same order.
    for (unsigned i = 0; i < m_resultCache.size(); ++i) {
        if (InMatchedSet(i))
            m_sample->matchedEffluxIndex(i);
    }
}

void CommonKVTestAction::SetInvalidMatchedIndices() {
    const unsigned required = GetDropCriteria().requiredDeterminations();
    ActionLock lock(*this);
    std::vector<double> times;
    m_sample->effluxTimes(times);
    const auto n = static_cast<unsigned>(times.size());
    // Without a match the last required times are marked instead. With 5 times and 2 required, i
    // starts at 3 and marks 3 and 4; with fewer times than required, it starts at 0 and marks them
    // all.
    for (unsigned i = required < n ? n - required : 0; i < n; ++i)
        m_sample->matchedEffluxIndex(i);
}

void CommonKVTestAction::UpdateTestSampleResult(unsigned i) {
    const double averageTemperature = m_averager->averageTemperature();
    // The first determination fills in the whole record; later ones add only their efflux time and
    // the new average temperature.
    if (i != 0) {
        ActionLock lock(*this);
        if (i < m_resultCache.size())
            m_sample->effluxTime(m_resultCache[i].effluxTime);
        m_sample->averageTemperature(averageTemperature);
        return;
    }

    // The identity of the record, gathered before the lock: these calls take locks of their own.
    const std::uint8_t sampleIndex = SampleIndex();
    const std::wstring instrumentID = m_instrument.userID();
    const std::wstring tubeID = m_instrument.tubeID(m_tubeIndex);
    const std::wstring instrumentType = m_instrument.instrumentType();
    const double knownValue = GetKnownValue();
    const std::wstring technician = currentUserName();
    const bool haveResult = !m_resultCache.empty();
    const std::uint8_t bulb = haveResult ? m_resultCache[0].bulb : std::uint8_t(NoBulb);
    double c = 0.0;
    double e = 0.0;
    // The constants depend on the bulb, so they are fetched only when a result names one. They are
    // taken from the first result and not changed by later determinations.
    if (haveResult)
        GetTubeConstants(bulb, c, e);

    ActionLock lock(*this);
    if (haveResult)
        m_sample->effluxTime(m_resultCache[0].effluxTime);
    m_sample->averageTemperature(averageTemperature);
    m_sample->name(m_id);
    m_sample->sampleIndex(sampleIndex);
    m_sample->trayIndex(m_tubeIndex);
    m_sample->updateTimeStamp();
    m_sample->instrumentID(instrumentID);
    m_sample->tubeID(tubeID);
    m_sample->instrumentType(instrumentType);
    m_sample->dropCriteria(GetDropCriteria());
    if (haveResult) {
        m_sample->bulbUsed(bulb);
        m_sample->tubeConstantC(c);
        m_sample->tubeConstantE(e);
    }
    m_sample->knownValue(knownValue);
    m_sample->technician(technician);
}

void CommonKVTestAction::SaveFailedTestToArchive(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                                 const std::wstring& context) {
    // A test can fail before its first determination, when the record has no identity yet, so all
    // of it is written here. Values are gathered first for the same reason as in
    // UpdateTestSampleResult().
    const std::uint8_t sampleIndex = SampleIndex();
    const std::wstring instrumentID = m_instrument.userID();
    const std::wstring tubeID = m_instrument.tubeID(m_tubeIndex);
    const std::wstring instrumentType = m_instrument.instrumentType();
    const double knownValue = GetKnownValue();
    const std::wstring technician = currentUserName();
    const std::wstring comment = SampleComment();
    const std::wstring methodName = description().name;
    {
        ActionLock lock(*this);
        m_sample->name(m_id);
        m_sample->sampleIndex(sampleIndex);
        m_sample->trayIndex(m_tubeIndex);
        m_sample->updateTimeStamp();
        m_sample->instrumentID(instrumentID);
        m_sample->tubeID(tubeID);
        m_sample->bulbUsed(NoBulb);
        m_sample->instrumentType(instrumentType);
        m_sample->dropCriteria(GetDropCriteria());
        m_sample->knownValue(knownValue);
        m_sample->technician(technician);
        m_sample->averageTemperature(kFailedTestTemperature);
        m_sample->comment(comment);
        m_sample->methodName(methodName);
        // Removes times left from determinations that ran before the failure, in line with the
        // NoBulb and the placeholder temperature set above.
        m_sample->clearEffluxTimes();
    }
    StoreResult(watcher, context);
}

bool CommonKVTestAction::RetrieveRestingBathState(TemperatureInfo& info) const {
    // The instrument is asked with the tube index where it expects a bath (see InitializeDropCriteria).
    const std::shared_ptr<const IKinematicInstrumentStatus> status = m_instrument.currentStatus();
    // Only the target temperature depends on the status. The tolerance and cooler settings are
    // filled in either way, and the return value tells the caller whether the temperature is
    // known.
    info.temperature = status ? formatFixed2(status->targetTemperature(m_tubeIndex)) : std::wstring();
    info.tolerance = formatFixed2(m_instrument.temperatureTolerance(m_tubeIndex));
    // An instrument without this interface counts as having no coolers.
    const auto* cooling = dynamic_cast<const ISupportsBathCooling*>(&m_instrument);
    info.hasCoolers = cooling && cooling->hasCoolers(m_tubeIndex);
    info.coolersEnabled = cooling && cooling->bathCoolersEnabled(m_tubeIndex);
    return status != nullptr;
}

void CommonKVTestAction::RetrieveTestTemperatures(std::vector<std::wstring>& temperatures) const {
    // Leaves the list empty, which makes run() perform a single test at the resting temperature.
    if (!RemoteMultiTempProvider())
        return;
    for (const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& parameter :
         MultiTempParameters(multiTempClassification())) {
        const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(parameter);
        // Set temperatures stand at the front, as ReorderMultiTempParameters() arranges them, so
        // the first unset one ends the list. The exact comparison works because the mark is stored
        // as the same constant and not calculated.
        if (!item || item->getValue() == kUnsetTemperature)
            break;
        item->setFormat(kTestTemperatureFormat);
        // Written in the classic locale: the text goes to the instrument.
        temperatures.push_back(formatFixed2(item->getValue()));
    }
}

void CommonKVTestAction::ReorderMultiTempParameters(const std::vector<std::wstring>& values,
                                                    const std::wstring& classification) {
    const std::wstring unset = unsetTemperatureText();
    std::size_t next = 0;
    // Fills the parameters from the front and marks the rest as unset. Three parameters and the
    // values 40 and 100 give 40, 100 and unset; values beyond the last parameter are dropped.
    for (const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& parameter : MultiTempParameters(classification)) {
        if (next < values.size()) {
            parameter->setValue(values[next++], false);
            parameter->setFormat(kTestTemperatureFormat);
            continue;
        }
        // Set directly: the text of the mark reads back only in the classic locale.
        if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(parameter))
            item->setDataValue(kUnsetTemperature);
        else
            parameter->setValue(unset, false);
        parameter->setFormat(kUnsetTemperatureFormat);
    }
}

std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>
CommonKVTestAction::MultiTempParameters(const std::wstring& classification) const {
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> parameters;
    // Without this, an empty classification would select the general parameter list and ordinary
    // settings could be overwritten as temperatures.
    if (classification.empty())
        return parameters;
    std::vector<ORVANTA_CMN::ItemDescription> items;
    // The order of this listing is the order in which temperatures are both written and read back,
    // so the two users of this method agree on which parameter comes first.
    configParameters(items, classification, ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& item : items) {
        if (item.classification != classification)
            continue;
        if (std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = getConfigParameter(item.key, 0))
            parameters.push_back(std::move(parameter));
    }
    return parameters;
}

ORVANTA_CMN::IMultiTemperatureInfoProvider* CommonKVTestAction::RemoteMultiTempProvider() const {
    ORVANTA_CMN::IMultiTemperatureInfoProvider* provider = GetMultiTempInfoProvider();
    ORVANTA_CMN::IControlSource* control = GetControlSource();
    // Null unless the instrument offers several temperatures, can tell its control source, and is
    // currently controlled remotely.
    return provider && control && control->isRemote() ? provider : nullptr;
}

std::wstring CommonKVTestAction::SampleComment() const {
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = getConfigParameter(kSampleCommentKey, 0);
    return parameter ? parameter->toString(std::wstring()) : std::wstring();
}

bool CommonKVTestAction::WaitForTray() {
    // An abort only ends the wait, so its status is set here; for lost communication
    // WaitWhileTrayBusy() has already set the error.
    switch (WaitWhileTrayBusy()) {
    case TrayWait::Ready:
        return true;
    case TrayWait::Aborted:
        SetActionStatus(ORVANTA_CMN::ActionAborted);
        break;
    case TrayWait::Lost:
        break;
    }
    return false;
}

CommonKVTestAction::TrayWait CommonKVTestAction::WaitWhileTrayBusy() {
    // A tray that is free at the start returns Ready without looking at a pending abort. While it
    // is busy, an abort takes precedence over lost communication.
    while (TrayBusy()) {
        if (CheckForAbort())
            return TrayWait::Aborted;
        if (CommunicationLost()) {
            SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
            return TrayWait::Lost;
        }
        WaitForAbortOrTimeout(m_trayPollPeriod);
    }
    return TrayWait::Ready;
}

void CommonKVTestAction::PauseStatusIntervals(unsigned n) {
    // Waits for n status queries, so that a status read afterwards can reflect what was just done.
    // An interval of 500 ms and n of 2 give 1000 ms; an interval of 0 or less means no wait.
    const std::int64_t interval = std::max<std::int64_t>(m_instrument.statusQueryInterval(), 0);
    if (interval <= 0 || n == 0)
        return;
    ORVANTA_CMN::HostPause pause;
    {
        std::lock_guard lock(m_waitMutex);
        // The pause lives on this stack frame. The pointer is published under the mutex so abort()
        // can wake it, and is cleared under the same mutex before the object goes out of scope.
        m_pause = &pause;
    }
    pause.sleepFor(std::chrono::milliseconds(interval * n), [this] { return CheckForAbort(); });
    std::lock_guard lock(m_waitMutex);
    m_pause = nullptr;
}

void CommonKVTestAction::WaitForAbortOrTimeout(std::chrono::milliseconds period) {
    std::unique_lock lock(m_waitMutex);
    // The predicate makes an abort already pending return at once and sends a spurious wake-up
    // back to waiting for the rest of the period.
    m_waitChanged.wait_for(lock, period, [this] { return CheckForAbort(); });
}

// Writes the abort both to the action's status and to the caller's copy, because the copy is what
// run() consults after the reset.
bool CommonKVTestAction::TakeAbortBeforeReset(ORVANTA_CMN::ActionStatus& status) {
    if (!CheckForAbort())
        return false;
    SetActionStatus(ORVANTA_CMN::ActionAborted);
    status = ORVANTA_CMN::ActionAborted;
    return true;
}

} // namespace KV_COMMON
