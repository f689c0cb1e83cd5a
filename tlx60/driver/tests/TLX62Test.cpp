/*
 * Drives a TLX62 driver through a fake link: the fixture builds a driver for a chosen firmware
 * version, feeds it reply texts as the link would, and the tests then read back what it answers
 * from its models. The recording loggers, clients and links stand on the driver's other sides and
 * keep what reaches them, so a test can compare both content and order. A driver must have been
 * made on the current link before a reply is delivered, because replies reach it through the
 * client it registered there. Long answers are dumped as text and compared with golden files in
 * the data folder.
 */
#include "tlx60/driver/TLX62.h"

#include "DriverTestSupport.h"
#include "framework/CommandResponse.h"
#include "framework/ErrorInfo.h"
#include "framework/IConvertibleParameter.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/IInstrumentStatusClient.h"
#include "kincore/AdditivesMethod.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/FormulatedOilsMethod.h"
#include "kincore/GasOilsMethod.h"
#include "kincore/MethodIDAssociations.h"
#include "kincore/NullMethod.h"
#include "kincore/PetroleumWaxesMethod.h"
#include "kincore/ResidualFuelsMethod.h"
#include "kincore/UserKV1Method.h"
#include "kincore/UserKV2Method.h"
#include "kincore/UserKV3Method.h"
#include "kincore/UserKV4Method.h"
#include "kincore/UserKV5Method.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace protocoltest;
using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::ItemDescription;
using ORVANTA_CMN::UserAccessLevel3;

// The build may name this file relative to the build folder, which is not where the tests run.
const std::filesystem::path kDataFolder = [] {
    const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path() / "data";
    // A relative path is tried against the working directory and then each folder above it. The
    // root is its own parent, so the walk ends there even when nothing was found, and the path
    // returned may then not exist. An absolute path skips the loop.
    for (std::filesystem::path base = std::filesystem::current_path(); !here.is_absolute();
         base = base.parent_path()) {
        if (std::filesystem::exists(base / here) || base == base.parent_path())
            return base / here;
    }
    return here;
}();

// The test methods the module offers, as its test-action factory lists them.
std::vector<ORVANTA_CMN::ActionDescription> moduleMethods() {
    using namespace KV_COMMON;
    return {NullMethod::methodDescription(),           CheckStandardMethod::methodDescription(),
            BaseOilsMethod::methodDescription(),       DieselFuelsMethod::methodDescription(),
            FormulatedOilsMethod::methodDescription(), PetroleumWaxesMethod::methodDescription(),
            ResidualFuelsMethod::methodDescription(),  GasOilsMethod::methodDescription(),
            AdditivesMethod::methodDescription(),      UserKV1Method::methodDescription(),
            UserKV2Method::methodDescription(),        UserKV3Method::methodDescription(),
            UserKV4Method::methodDescription(),        UserKV5Method::methodDescription()};
}

// The tube type factory is handed out by reference, so the shared pointer is built from an empty
// owner and the factory's address. It points at the factory without counting references, and
// dropping the last copy deletes nothing.
TLX_62::TLX62::ModelSources modelSources() {
    return {std::shared_ptr<KV_COMMON::IKVTubeTypeFactory>(std::shared_ptr<void>(),
                                                           &TLX60::TubeTypeFactory::getFactory()),
            &moduleMethods};
}

// The mutex lets a thread other than the test's report an error while the test reads the list.
class RecordingErrorLogger : public ORVANTA_CMN::IErrorLogger {
public:
    void logError(std::shared_ptr<ORVANTA_CMN::ErrorInfo> error) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(error);
    }
    // Returns a copy made under the lock, so the caller can walk it while further errors arrive.
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> m_errors;
};

// Records each call as "name:handled" and answers with its own verdict.
class RecordingErrorClient : public ORVANTA_CMN::IInstrumentErrorClient {
public:
    // The call list is held by reference, so it must outlive the client. Clients given the same
    // list show the order in which they were asked.
    RecordingErrorClient(std::uint8_t element, std::wstring name, bool takes,
                         std::vector<std::wstring>& calls)
        : m_element(element), m_name(std::move(name)), m_takes(takes), m_calls(calls) {}
    std::uint8_t elementIndex() override { return m_element; }
    bool processError(const std::wstring& text, HVXCMN::HVXExceptionLevel level, bool handled) override {
        // The record also carries the text and the level, as in "c1:handled:<text>:2" for the
        // second client of a routing case at level 2.
        m_calls.push_back(m_name + L":" + (handled ? L"handled" : L"new") + L":" + text + L":" +
                          std::to_wstring(int(level)));
        return m_takes;
    }

private:
    const std::uint8_t m_element;
    const std::wstring m_name;
    const bool m_takes;
    std::vector<std::wstring>& m_calls;
};

class CountingStatusClient : public ORVANTA_CMN::IInstrumentStatusClient {
public:
    void refreshStatus() override { ++m_refreshes; }
    int m_refreshes = 0;
};

// Gives one reply per line, skipping empty lines and those that start with '#'. A file that can't
// be opened gives an empty list and no error, so callers that depend on the content have to check
// the count.
std::vector<std::wstring> readReplies(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::wstring> replies;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '#')
            replies.push_back(platform::format::utf8ToWide(line));
    }
    return replies;
}

// Reads in binary mode so that line endings reach the comparison unchanged. A missing file reads
// as an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TLX62Test : public ::testing::Test {
protected:
    // The driver's texts are compared as English, and the log sink is shared between tests, so
    // both are set before each test.
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        gLogSink->clear();
    }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    // Uses the link and logger the fixture holds at this moment. A test that wants fresh ones must
    // replace the members before calling it. Going through create matters, since registration with
    // the link happens there and not in the constructor.
    std::shared_ptr<TLX_62::TLX62> makeDriver(double firmwareVersion) {
        return TLX60::TLX60Series::create<TLX_62::TLX62>(makeSignature(L"0", firmwareVersion), m_link,
                                                         m_errorLogger, nullptr, modelSources());
    }

    // A reply as the link hands it over; the notification the command's client gets.
    Notification deliver(const std::wstring& text) {
        // A new client for each reply means that the last notification it holds can only belong to
        // this reply.
        const auto client = std::make_shared<RecordingCommandClient>();
        m_link->client()->processCommandResponse(
            std::make_shared<ORVANTA_CMN::CommandResponse>(client, text));
        const auto notifications = client->notifications();
        // A reply that notifies nobody comes back as failed, so deliverAll reports it instead of
        // passing silently.
        return notifications.empty() ? Notification{L"(none)", true} : notifications.back();
    }

    void deliverAll(const std::vector<std::wstring>& replies) {
        for (const std::wstring& reply : replies) {
            const Notification notification = deliver(reply);
            // The check is not fatal, so the remaining replies are still delivered. The first
            // three characters, such as "QPM", tell which reply it was.
            EXPECT_FALSE(notification.failed) << platform::format::wideToUtf8(reply.substr(0, 3));
        }
    }

    std::shared_ptr<FakeLink> m_link = std::make_shared<FakeLink>();
    std::shared_ptr<RecordingErrorLogger> m_errorLogger = std::make_shared<RecordingErrorLogger>();
};

// ---- A readable picture of everything the driver answers from its models ----

void dumpParameters(std::wostringstream& out, const TLX_62::TLX62& driver, const std::wstring& prefix,
                    const std::vector<ItemDescription>& items, std::uint8_t bath) {
    // Method parameters are listed by their bare key but looked up with the method in front, so
    // the prefix is added for the lookup only. A listed key the driver can't find is printed as
    // "(none)" with access level -1 instead of stopping the dump.
    for (const ItemDescription& item : items) {
        const auto parameter = driver.getConfigParameter(prefix + item.key, bath);
        out << item.key << L" = " << (parameter ? parameter->toString(std::wstring()) : L"(none)") << L" ["
            << (parameter ? int(parameter->userAccessLevel()) : -1) << L"]\n";
    }
}

// Writes the instrument's part first, then each bath with its own parameters, then each method
// within the bath. The text is compared whole, so a change to the order or the wording here
// changes every golden file.
std::string dumpModel(const TLX_62::TLX62& driver, const std::vector<std::wstring>& methods) {
    std::wostringstream out;
    out << std::boolalpha;
    std::vector<ItemDescription> instrument;
    driver.configParameters(instrument, std::wstring(), UserAccessLevel3, TLX_62::TLX62::kInstrumentOnly);
    out << L"[instrument]\n";
    dumpParameters(out, driver, std::wstring(), instrument, TLX_62::TLX62::kInstrumentOnly);
    out << L"user ID = " << driver.userID() << L"\nremote = " << driver.isRemote() << L"\n";

    std::vector<std::wstring> methodClassifications;
    // The classifications come from a default MethodModel and are used for each method and bath
    // alike.
    TLX60::MethodModel().classifications(methodClassifications);
    for (std::uint8_t bath = 0; bath < driver.numBaths(); ++bath) {
        out << L"\n[bath " << int(bath) << L"]\n";
        out << L"options = " << driver.getMicroControllerOptions(bath) << L"\n";
        // The board count isn't asked for: the loop runs until the driver answers null for an
        // index.
        for (std::size_t index = 0; const auto board = driver.getMicroBoardInfo(index, bath); ++index)
            out << L"board " << index << L" = " << board->boardName() << L", firmware "
                << board->firmwareVersion() << L", revision '" << board->revision() << L"', "
                << board->options() << L"\n";
        out << L"tube sensors = " << int(driver.numTubeSensors(bath)) << L", sensor type "
            << int(driver.sensorType(bath)) << L", tube ID " << driver.tubeID(bath) << L"\n";
        out << L"units = " << int(driver.temperatureUnits(bath)) << L", offset "
            << driver.temperatureOffset(bath) << L", tolerance " << driver.temperatureTolerance(bath)
            << L", calibrated " << driver.temperatureCalibrated(bath) << L"\n";
        out << L"default method = " << driver.defaultMethod(bath).name << L"\n";
        std::list<double> temperatures;
        const auto units = driver.getAvailableTemperatures(temperatures, bath);
        out << L"available temperatures =";
        for (double temperature : temperatures)
            out << L" " << temperature;
        out << L" (units " << int(units) << L")\n";
        out << L"coolers = " << driver.hasCoolers(bath) << L", running " << driver.bathCoolersEnabled(bath)
            << L"\n";
        out << L"user names =";
        for (const wchar_t* method : {L"UserKV1", L"UserKV2", L"UserKV3", L"UserKV4", L"UserKV5"}) {
            const auto user =
                driver.getMethodUserInfo(bath, KV_COMMON::MethodIDAssociations::getMethodID(method));
            out << L" " << method << L": " << user.name << L" (" << user.description << L");";
        }
        out << L"\n";

        std::vector<ItemDescription> items;
        driver.configParameters(items, std::wstring(), UserAccessLevel3, bath);
        // A bath's list starts with the instrument's parameters, which have been dumped already.
        // Cutting off as many entries as the instrument list holds leaves the bath's own, and it
        // works only while the instrument's come first.
        items.erase(items.begin(), items.begin() + std::ptrdiff_t(instrument.size()));
        dumpParameters(out, driver, std::wstring(), items, bath);

        for (const std::wstring& method : methods) {
            const auto id = KV_COMMON::MethodIDAssociations::getMethodID(method);
            const KV_COMMON::MethodUserInfo user = driver.getMethodUserInfo(bath, id);
            out << L"\n[bath " << int(bath) << L" method " << method << L"]\nuser name = " << user.name
                << L", description = " << user.description << L"\n";
            for (const std::wstring& classification : methodClassifications) {
                // The character 0x0B separates the method from what follows it, either a
                // classification when listing or a parameter key when looking up.
                const std::wstring prefix = method + L'\x0B';
                std::vector<ItemDescription> methodItems;
                driver.configParameters(methodItems, prefix + classification, UserAccessLevel3, bath);
                dumpParameters(out, driver, prefix, methodItems, bath);
            }
        }
    }
    return platform::format::wideToUtf8(out.str());
}

// Compares byte for byte. A golden file that doesn't exist reads as empty, so a new case fails
// once and leaves its text to be checked.
void expectGolden(const std::string& actual, const std::string& goldenName) {
    const std::filesystem::path golden = kDataFolder / goldenName;
    const std::string expected = readFile(golden);
    if (actual != expected) {
        // Left beside the test program for comparing and, once checked, for replacing the golden text.
        std::ofstream(goldenName + ".actual", std::ios::binary) << actual;
        ADD_FAILURE() << "the model differs from " << golden << "; see " << goldenName << ".actual";
    }
}

TEST_F(TLX62Test, InitialisationRepliesFillTheModelAsRecorded) {
    const struct {
        double firmware;
        const char* replies;
        const char* golden;
    } cases[] = {
        {1.16, "tlx62-init-116.txt", "tlx62-model-116.txt"},
        {1.05, "tlx62-init-105.txt", "tlx62-model-105.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replies);
        // Each firmware version gets its own link, so nothing registered or sent in the previous
        // case carries over.
        m_link = std::make_shared<FakeLink>();
        const auto driver = makeDriver(c.firmware);
        const std::vector<std::wstring> replies = readReplies(kDataFolder / c.replies);
        // Stops the test here when the data file is missing or incomplete, since an empty list
        // would otherwise deliver nothing and fail only at the golden text.
        ASSERT_EQ(9u, replies.size());
        deliverAll(replies);
        // Two built-in methods and one user method stand for the rest, which keeps the golden text
        // short.
        expectGolden(dumpModel(*driver, {L"CheckStandard", L"BaseOils", L"UserKV1"}), c.golden);
        // A refused reply leaves a log entry, so an empty sink confirms that the recorded replies
        // were taken without complaint.
        EXPECT_TRUE(gLogSink->logged().empty());
    }
}

// No reply is delivered here, so these answers come from the signature and the driver's own
// defaults.
TEST_F(TLX62Test, StartsFromTheSignature) {
    const auto driver = makeDriver(1.16);
    EXPECT_EQ(L"TLX7.1", driver->instrumentType());
    EXPECT_EQ(L"SN1234",
              driver->getConfigParameter(L"Instrument SN", TLX_62::TLX62::kInstrumentOnly)->toString(L""));
    EXPECT_EQ(2, driver->numBaths());
    // Bath 7 doesn't exist on this two-bath instrument, yet the tray size and tube count are still
    // answered, whereas tubeID throws from bath 2 on.
    EXPECT_EQ(14, driver->traySize(7));
    EXPECT_EQ(1, driver->numTubesInBath(7));
    std::vector<std::wstring> classifications;
    driver->classifications(classifications);
    EXPECT_EQ(
        (std::vector<std::wstring>{L"Instrument", L"HVXInstrument", L"Temperature", L"Tube", L"DefaultWash"}),
        classifications);
    EXPECT_TRUE(driver->isDefaultable(L"Restricted"));
    EXPECT_FALSE(driver->isDefaultable(L"Temperature"));
    EXPECT_EQ(L"Test Temps", driver->multiTempClassification());
    EXPECT_EQ(L"Test Temp", driver->multiTempDesignator());
    EXPECT_THROW(driver->tubeID(2), HVXCMN::HVXInvalidArgumentException);
}

TEST_F(TLX62Test, OffersTheModulesTubeTypesAndMethods) {
    // Built directly and without model sources, unlike in makeDriver, so the choices come from the
    // driver's default sources. It needs no registration because no reply is delivered.
    const TLX_62::TLX62 driver(makeSignature(L"0", 1.16), m_link, m_errorLogger, nullptr);
    const auto choices = [&](const wchar_t* key) {
        // The cast to a reference throws std::bad_cast if the parameter has no list of choices,
        // which fails the test at once.
        return dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*driver.getConfigParameter(key, 1))
            .acceptableValues(false);
    };
    const std::vector<std::wstring> methods = choices(L"Default Method");
    EXPECT_NE(methods.end(), std::find(methods.begin(), methods.end(), L"BaseOils"));
    // The null method must not be offered as a default method.
    EXPECT_EQ(methods.end(),
              std::find(methods.begin(), methods.end(), KV_COMMON::NullMethod::methodDescription().name));
    const std::vector<std::wstring> tubeTypes = choices(L"Tube Type");
    EXPECT_EQ(8u, tubeTypes.size());
}

// A link sends nothing, not even its status polls, until it is allowed to: the driver allows it
// once, after it has registered for the replies.
TEST_F(TLX62Test, AllowsItsLinkToSendOnceRegistered) {
    class PermissionLink : public FakeLink {
    public:
        // Notes whether a client was registered at the time of the call. A call made too early
        // would record false.
        void allowCommunications() override { registeredWhenAllowed.push_back(client() != nullptr); }
        std::vector<bool> registeredWhenAllowed;
    };
    const auto link = std::make_shared<PermissionLink>();
    m_link = link;
    const auto driver = makeDriver(1.16);
    // One entry that is true proves both halves: a second call would add an entry, and a call
    // before registration would store false.
    EXPECT_EQ(std::vector<bool>{true}, link->registeredWhenAllowed);
}

// A link's thread may report at any moment once the driver has registered. A subclass of the driver
// (as the tests' drivers are) must see that only while it is whole: not from within the base's
// constructor, nor once its own destructor has begun.
TEST_F(TLX62Test, TheLinkReachesOnlyTheWholeMostDerivedDriver) {
    // Reports a communication loss the moment a driver registers, and again when asked.
    class EagerLink : public FakeLink {
    public:
        // Reporting from within the registration call is the earliest moment a link's thread could
        // do so, and it makes the timing repeatable without a thread.
        void setResponseClient(std::shared_ptr<ORVANTA_CMN::ICommandResponseClient> client) override {
            FakeLink::setResponseClient(std::move(client));
            reportLoss();
        }
        void reportLoss() {
            // The client can be null, before registration or once the driver is gone, and then
            // there is nobody to tell.
            if (const auto registered = client())
                registered->signalCommunicationsLoss();
        }
    };
    // Records its own construction, losses and destruction in one list, so their order can be
    // compared. The list and the link are held by reference and must outlive the driver.
    class WitnessDriver final : public TLX_62::TLX62 {
    public:
        WitnessDriver(std::vector<std::wstring>& events, const std::shared_ptr<EagerLink>& link,
                      const std::shared_ptr<RecordingErrorLogger>& logger)
            : TLX62(makeSignature(L"0", 1.16), link, logger, nullptr, modelSources()), m_events(events),
              m_link(*link) {
            // Runs last in the most derived constructor, so a loss recorded before "built" would
            // have come in while the object was unfinished.
            m_events.push_back(L"built");
        }
        ~WitnessDriver() override {
            // The loss is reported after the entry is written. If the link could still reach the
            // driver here, a second "loss" would follow "destroying".
            m_events.push_back(L"destroying");
            m_link.reportLoss();
        }
        // A call made during the base's constructor would not arrive at this override, so the
        // "loss" entry would be missing and the comparison would fail in that case too.
        void signalCommunicationsLoss() override {
            m_events.push_back(L"loss");
            TLX62::signalCommunicationsLoss();
        }

    private:
        std::vector<std::wstring>& m_events;
        EagerLink& m_link;
    };

    const auto link = std::make_shared<EagerLink>();
    std::vector<std::wstring> events;
    // The reset drops the only owner the test has. If the link kept the driver alive, "destroying"
    // would be missing from the list when it is compared.
    TLX60::TLX60Series::create<WitnessDriver>(events, link, m_errorLogger).reset();
    EXPECT_EQ((std::vector<std::wstring>{L"built", L"loss", L"destroying"}), events);
}

// Before the first status the instrument's state is unknown: not remote, no temperatures, no coolers.
TEST_F(TLX62Test, AnswersWithoutAStatusAsUnknown) {
    const auto driver = makeDriver(1.16);
    const auto replies = readReplies(kDataFolder / "tlx62-init-116.txt");
    // The data file must keep the status as its last reply, because this test leaves that one out
    // and delivers it later.
    deliverAll(std::vector<std::wstring>(replies.begin(), replies.end() - 1)); // all but the status
    EXPECT_EQ(nullptr, driver->currentStatus());
    EXPECT_FALSE(driver->isRemote());
    // The list starts with a marker value, which shows that the call leaves it alone instead of
    // clearing it.
    std::list<double> temperatures{-1.0};
    driver->getAvailableTemperatures(temperatures, 0);
    EXPECT_EQ(std::list<double>{-1.0}, temperatures);
    // Having coolers follows from the options and boards, which have been delivered. Whether they
    // run is known only from the status, so that answer stays false for now.
    EXPECT_TRUE(driver->hasCoolers(0));
    EXPECT_FALSE(driver->bathCoolersEnabled(0));

    deliver(replies.back());
    EXPECT_TRUE(driver->isRemote());
    EXPECT_TRUE(driver->bathCoolersEnabled(0));
    driver->getAvailableTemperatures(temperatures, 0);
    // Temperatures are appended to what the caller passes in, so the marker stays in front of 40.
    EXPECT_EQ((std::list<double>{-1.0, 40.0}), temperatures);
    // Bath 2 doesn't exist: nothing is added and nothing is thrown.
    driver->getAvailableTemperatures(temperatures, 2);
    EXPECT_EQ((std::list<double>{-1.0, 40.0}), temperatures);
}

// A reply with a command code and no data is valid, and it means that the instrument holds no
// entries.
TEST_F(TLX62Test, EmptyRepliesClearWhatTheyCarry) {
    const auto driver = makeDriver(1.16);
    deliverAll(readReplies(kDataFolder / "tlx62-init-116.txt"));
    // Makes sure a recorded name is there to be cleared. Without it, the later check for the
    // default name would pass even if the empty reply did nothing.
    ASSERT_EQ(L"Hydraulic 46", driver->getMethodUserInfo(0, 9).name);
    EXPECT_EQ(L"CI", deliver(L"QCI").text);
    EXPECT_EQ(L"MN", deliver(L"QMN").text);
    std::list<double> temperatures;
    driver->getAvailableTemperatures(temperatures, 0);
    driver->getAvailableTemperatures(temperatures, 1);
    EXPECT_TRUE(temperatures.empty());
    // With the recorded name gone, method ID 9 falls back to its default name.
    EXPECT_EQ(L"User KV 1", driver->getMethodUserInfo(0, 9).name);
    EXPECT_EQ(L"BaseOils", driver->defaultMethod(0).name) << "the other parameters stay";
}

TEST_F(TLX62Test, FirmwareVersionChoosesTheLayouts) {
    // The lengths of one bath's tube block and one method block each layout reads, and whether the
    // bath temperature reply sets the coolers flag.
    const struct {
        double firmware;
        std::size_t tubeBlock;
        bool endOfTrayPause;
        std::size_t methodRecord;
        bool coolers;
    } cases[] = {
        {1.05, 52, false, 120, false}, {1.06, 60, false, 120, false}, {1.08, 60, false, 120, false},
        {1.09, 60, false, 120, true},  {1.12, 60, false, 120, true},  {1.13, 60, true, 120, true},
        {1.15, 60, true, 120, true},   {1.16, 60, true, 280, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        m_link = std::make_shared<FakeLink>();
        const auto driver = makeDriver(c.firmware);

        // Twenty bytes for each of the two baths. The flag is byte 17 of a bath's part, so bath 1
        // has it at 20 + 17 = 37.
        std::vector<std::uint8_t> temperatures(40, 0);
        temperatures[17] = temperatures[37] = 1;
        EXPECT_EQ(L"BT", deliver(L"QBT" + hexOf(temperatures)).text);
        // The reply is accepted by every version here. Before 1.09 the flag is ignored and the
        // parameter keeps its value.
        EXPECT_EQ(c.coolers, driver->getConfigParameter(L"Use TE Coolers", 1)->toString(L"") == L"True");

        // "End Of Tray Pause" starts true; only the 113 layout reads it, here as false.
        const std::vector<std::uint8_t> tubes(2 * c.tubeBlock, 0);
        EXPECT_EQ(L"PU", deliver(L"QPU" + hexOf(tubes)).text);
        EXPECT_EQ(c.endOfTrayPause ? L"False" : L"True",
                  driver->getConfigParameter(L"End Of Tray Pause", 1)->toString(L""));
        // Two bytes too few must be refused: for blocks of 60 bytes that is 118 instead of 120.
        EXPECT_TRUE(deliver(L"QPU" + hexOf(std::vector<std::uint8_t>(2 * c.tubeBlock - 2, 0))).failed);

        const std::wstring duty = L"BaseOils\x0B"
                                  L"Preheat Cresent Duty Cycle";
        // Seeds a value that the all-zero block would overwrite. Reading 0 afterwards shows that
        // the layout carries this field, and reading 7 that it doesn't set it.
        driver->getConfigParameter(duty, 0)->setValue(L"7", false);
        // A method block is two leading bytes, the first of them the method ID, followed by the
        // record: 122 bytes up to 1.15 and 282 from 1.16.
        std::vector<std::uint8_t> block(2 + c.methodRecord, 0);
        block[0] = 2; // BaseOils
        EXPECT_EQ(L"PM", deliver(L"QPM" + hexOf(block)).text);
        EXPECT_EQ(c.firmware <= 1.05 ? L"0" : L"7", driver->getConfigParameter(duty, 0)->toString(L""));

        // The status has two layouts, switched after 1.08. The driver must take the one for its
        // firmware and refuse the other, so both are tried.
        const bool layout84 = c.firmware > 1.08;
        EXPECT_EQ(L"PA", deliver(statusReply(StatusFields(), layout84)).text);
        EXPECT_TRUE(deliver(statusReply(StatusFields(), !layout84)).failed);
    }
}

TEST_F(TLX62Test, HidesAndClearsPreheatParametersWithoutThePreheatOption) {
    const auto driver = makeDriver(1.16);
    const std::wstring minPreheat = L"BaseOils\x0B"
                                    L"Min Preheat Time";
    const std::wstring maxFill = L"BaseOils\x0B"
                                 L"Max B1 Fill Time";
    // The two leading bytes and the 280-byte record that firmware 1.16 uses. Values are stored low
    // byte first.
    std::vector<std::uint8_t> block(282, 0);
    block[0] = 2;
    block[2 + 4] = 44; // Max B1 Fill Time 300 + 44 = 0x012C
    block[2 + 5] = 1;
    block[2 + 34] = 0x2C; // Min Preheat Time 300
    block[2 + 35] = 0x01;
    // Bath 0 reports options without bit 1 on a main board of 1.19; bath 1 has a 1.18 board, which
    // sets the bit.
    EXPECT_EQ(L"BI", deliver(L"QBI"
                             L"0000"
                             L"01"
                             L"0000770000004120"
                             L"0000"
                             L"01"
                             L"0000760000004120")
                         .text);
    const std::wstring reply = hexOf(block);
    // Each bath has 14 method blocks of 282 bytes, or 564 hex digits. The zeros fill the other 13
    // blocks of bath 0, so the second copy starts at digit 14 * 564 = 7896, the first block of
    // bath 1.
    EXPECT_EQ(L"PM", deliver(L"QPM" + reply + std::wstring(14 * 564 - reply.size(), L'0') + reply).text);

    // The reply carried 300 for both baths. Bath 0 lacks the preheat option, so its value is
    // cleared and its access level raised from 2 to 3.
    EXPECT_EQ(L"0", driver->getConfigParameter(minPreheat, 0)->toString(L""));
    EXPECT_EQ(ORVANTA_CMN::UserAccessLevel3, driver->getConfigParameter(minPreheat, 0)->userAccessLevel());
    // The fill time has nothing to do with preheating. Its 300 shows that the block for bath 0 was
    // read and only the preheat value was cleared.
    EXPECT_EQ(L"300", driver->getConfigParameter(maxFill, 0)->toString(L""));
    EXPECT_EQ(L"300", driver->getConfigParameter(minPreheat, 1)->toString(L""));
    EXPECT_EQ(ORVANTA_CMN::UserAccessLevel2, driver->getConfigParameter(minPreheat, 1)->userAccessLevel());
}

TEST_F(TLX62Test, RefusesMalformedRepliesAndLogsThem) {
    const auto driver = makeDriver(1.16);
    // Fills the model first, so that a refused reply would have real values to damage.
    deliverAll(readReplies(kDataFolder / "tlx62-init-116.txt"));
    const std::wstring id = driver->userID();
    const KV_COMMON::MethodUserInfo user = driver->getMethodUserInfo(0, 9);
    // The cases differ in what is wrong: a number out of range, a text without its end, a length
    // beyond the data, or a block or entry cut short. The QPM case has one complete block before
    // the short one, so a valid start doesn't save a reply.
    const std::wstring cases[] = {
        L"QMN" + hexOf({0, 9, 0, 3, 0, 'A', 0, 0, 0, 'B', 0, 0}), // bath number 3
        L"QMN" + hexOf({0, 9, 0, 1, 0, 'A', 0, 0, 0, 'B'}),       // description not ended
        L"QPI" + hexOf({1, 9, 0, 'A', 'B'}),    // ID longer than the text
        L"QPM" + std::wstring(564 + 100, L'0'), // the second block is short
        L"QCI" + std::wstring(10, L'0'),        // an entry cut short
    };
    for (const std::wstring& reply : cases) {
        SCOPED_TRACE(platform::format::wideToUtf8(reply.substr(0, 3)));
        // Cleared for each reply, so the count below belongs to this reply alone.
        gLogSink->clear();
        EXPECT_TRUE(deliver(reply).failed);
        EXPECT_EQ(1u, gLogSink->logged().size());
    }
    // The refused replies must leave the earlier user ID and user name as they were.
    EXPECT_EQ(id, driver->userID());
    EXPECT_EQ(user.name, driver->getMethodUserInfo(0, 9).name);
}

// ---- Error routing ----

TEST_F(TLX62Test, RoutesErrorsByTheirClass) {
    // The code decides which elements are asked: here 0x4001 and 0xC010 go to bath 0, 0x2041 to
    // bath 1, and 0x8123, 0x8001 and 0xE001 are common to both. Clients are asked in order of
    // registration, and one that comes after a taker is still called but sees the error as
    // handled. Only an error that nobody takes is logged.
    const struct {
        const char* name;
        std::uint16_t code;
        std::vector<std::uint8_t> clients; // element indices, in order of registration
        bool takes;
        std::vector<std::wstring> calls;
        // The logged tray is the bath number plus one, so 0x2041 for bath 1 gives tray 2 and
        // 0x4001 for bath 0 gives tray 1. An error tied to no single bath gives 0.
        int loggedTray; // -1: nothing logged
    } cases[] = {
        {"no error", 0, {0, 1}, true, {}, -1},
        {"both baths, second sees it taken", 0x8123, {0, 1}, true, {L"c0:new", L"c1:handled"}, -1},
        {"nobody takes it", 0xE001, {0, 1}, false, {L"c0:new", L"c1:new"}, 0},
        {"bath 1 class, only a bath 0 client", 0x2041, {0}, true, {}, 2},
        {"bath 0 class", 0xC010, {1, 0}, true, {L"c1:new"}, -1},
        {"no class", 0x1041, {0, 1}, true, {}, 0},
        {"instrument element gets only the common classes", 0x4001, {2, 255}, true, {}, 1},
        {"instrument element, common class", 0x8001, {2}, true, {L"c0:new"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_link = std::make_shared<FakeLink>();
        // Replaced before makeDriver, so the driver reports to this case's logger and the count
        // starts from zero.
        m_errorLogger = std::make_shared<RecordingErrorLogger>();
        const auto driver = makeDriver(1.16);
        std::vector<std::wstring> calls;
        // Clients are named by position and not by element, so in the "bath 0 class" case the call
        // goes to c1, which was registered second for element 0.
        for (std::size_t i = 0; i < c.clients.size(); ++i)
            driver->addErrorClient(std::make_shared<RecordingErrorClient>(
                c.clients[i], L"c" + std::to_wstring(i), c.takes, calls));
        StatusFields fields;
        fields.lastErrorCode = c.code;
        fields.errorLevel = 2;
        deliver(statusReply(fields, true));

        // The text is taken from the driver's status, so the test checks that clients and logger
        // get the same text without fixing its wording.
        const std::wstring text = driver->currentStatus()->lastError();
        std::vector<std::wstring> expected;
        for (const std::wstring& call : c.calls)
            expected.push_back(call + L":" + text + L":2");
        EXPECT_EQ(expected, calls);
        const auto errors = m_errorLogger->errors();
        // Fatal on purpose: errors[0] is read below only when one error is present.
        ASSERT_EQ(c.loggedTray < 0 ? 0u : 1u, errors.size());
        if (c.loggedTray >= 0) {
            EXPECT_EQ(c.loggedTray, errors[0]->tray);
            EXPECT_EQ(text, errors[0]->message);
            EXPECT_EQ(HVXCMN::HVXLevel2, errors[0]->level);
        }
        // A reported error is cleared on the instrument.
        const auto sent = m_link->sent();
        // The clear command goes out for any code other than 0, whether a client took the error or
        // it was logged. The search allows for other commands the driver may have sent.
        EXPECT_EQ(c.code != 0,
                  std::any_of(sent.begin(), sent.end(), [](const auto& s) { return s == L"/0CCE\r"; }));
    }
}

TEST_F(TLX62Test, KeepsEachErrorClientOnce) {
    const auto driver = makeDriver(1.16);
    std::vector<std::wstring> calls;
    const auto client = std::make_shared<RecordingErrorClient>(0, L"c", false, calls);
    // Adding a client also hands back the logger the driver was built with.
    EXPECT_EQ(m_errorLogger, driver->addErrorClient(client));
    driver->addErrorClient(client);
    // Another client for the same element is not the registered one, so removal goes by object and
    // not by element. Removing null has no effect either.
    driver->removeErrorClient(std::make_shared<RecordingErrorClient>(0, L"other", false, calls));
    driver->removeErrorClient(nullptr);
    StatusFields fields;
    fields.lastErrorCode = 0x4001;
    deliver(statusReply(fields, true));
    // Added twice but called once.
    EXPECT_EQ(1u, calls.size());

    // A single removal is enough, since the second add stored nothing.
    driver->removeErrorClient(client);
    deliver(statusReply(fields, true));
    EXPECT_EQ(1u, calls.size());
    // The first error is logged because the client declines it, the second because no client is
    // left. The same code in a later status is routed again.
    EXPECT_EQ(2u, m_errorLogger->errors().size());
}

// ---- Link ----

TEST_F(TLX62Test, CommunicationLossMarksTheStatusAndIsLogged) {
    const auto driver = makeDriver(1.16);
    const auto statusClient = std::make_shared<CountingStatusClient>();
    driver->addStatusClient(statusClient);

    // Before any status: nothing to mark, the loss is still reported.
    m_link->client()->signalCommunicationsLoss();
    EXPECT_EQ(nullptr, driver->currentStatus());
    EXPECT_EQ(1, statusClient->m_refreshes);

    StatusFields fields;
    // With no error in the status, the two log entries checked below can only come from the two
    // losses.
    fields.lastErrorCode = 0;
    deliver(statusReply(fields, true));
    m_link->client()->signalCommunicationsLoss();
    EXPECT_EQ(TLX_62::InputStatusState::kCommsLostStatusCode,
              driver->currentStatus()->instrumentStatusCode());
    // One refresh for the first loss, one for the status reply and one for the second loss.
    EXPECT_EQ(3, statusClient->m_refreshes);

    const auto errors = m_errorLogger->errors();
    ASSERT_EQ(2u, errors.size());
    for (const auto& error : errors) {
        EXPECT_EQ(TLX60::LoadTLX60String(4000), error->message);
        EXPECT_EQ(0, error->tray);
        EXPECT_EQ(HVXCMN::HVXLevel0, error->level);
        EXPECT_EQ(L"TLX7.1", error->instrumentType);
    }
    // Two empty texts would also compare equal above, so the message must be shown to have
    // content.
    EXPECT_FALSE(errors[0]->message.empty());
}

TEST_F(TLX62Test, AbortTellsTheClientAboutTheReply) {
    const auto driver = makeDriver(1.16);
    driver->abort(1, nullptr);
    // The bath number is the last part of the command, as two digits: bath 1 gives "01". A null
    // client is accepted.
    EXPECT_EQ(std::vector<std::wstring>{L"/0CAB01\r"}, m_link->sent());
    // Sending an abort doesn't mark the bath as busy by itself.
    EXPECT_FALSE(driver->busy(1));
    driver->setBusyFlag(true, 1);
    // A bath number beyond the instrument's is ignored without a throw, and the bath reads as not
    // busy.
    driver->setBusyFlag(true, 9);
    EXPECT_TRUE(driver->busy(1));
    EXPECT_FALSE(driver->busy(0));
    EXPECT_FALSE(driver->busy(9));
}

// ---- Copies ----

std::shared_ptr<IConfigParameter> byKey(const std::vector<std::shared_ptr<IConfigParameter>>& list,
                                        const std::wstring& key) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const auto& p) { return p->itemDescription().key == key; });
    return found == list.end() ? nullptr : *found;
}

// Gives the value as displayed in the chosen units: a target of 40 shows "40.00" in Celsius and
// "104.00" in Fahrenheit. The parameter must not be null and must be convertible, or the cast
// fails.
std::wstring shown(const std::shared_ptr<IConfigParameter>& parameter) {
    return dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*parameter).toString(true, std::wstring());
}

TEST_F(TLX62Test, CopiesAreLinkedToEachOtherAndNotToTheModel) {
    const auto driver = makeDriver(1.16);
    const auto target = driver->getConfigParameter(L"Target Temperature", 0);
    target->setValue(L"40", false);

    std::vector<std::shared_ptr<IConfigParameter>> copies;
    driver->copyConfigParameters(copies, L"Temperature", 0, UserAccessLevel3);
    const auto units = byKey(copies, L"Temperature Units");
    const auto copiedTarget = byKey(copies, L"Target Temperature");
    const auto copiedTolerance = byKey(copies, L"Temperature Tolerance");
    ASSERT_TRUE(units && copiedTarget && copiedTolerance);
    // A copy has to be an object of its own, or the checks below would compare the model's value
    // with itself.
    ASSERT_NE(target, copiedTarget);

    units->setValue(L"Fahrenheit", false);
    // 40 * 9 / 5 + 32 = 104.
    EXPECT_EQ(L"104.00", shown(copiedTarget));
    // A tolerance is a temperature difference, so it is only scaled by 9 / 5. Adding 32 as for the
    // target could not give 0.04.
    EXPECT_EQ(L"0.04", shown(copiedTolerance));
    EXPECT_EQ(L"40.00", shown(target)) << "the model's value follows the model's units";
    // The copied units parameter names the copies as its friends.
    std::vector<std::weak_ptr<IConfigParameter>> friends;
    units->friends(friends);
    ASSERT_FALSE(friends.empty());
    // The friends are weak references. One that had expired would lock to null, and one pointing
    // into the model would not be found among the copies, so either fails here.
    for (const auto& link : friends)
        EXPECT_NE(copies.end(), std::find(copies.begin(), copies.end(), link.lock()));
    EXPECT_TRUE(
        std::any_of(friends.begin(), friends.end(), [&](const auto& l) { return l.lock() == copiedTarget; }));

    // And the other way: the model's units change the model's values only.
    driver->getConfigParameter(L"Temperature Units", 0)->setValue(L"Fahrenheit", false);
    // The copies go back to Celsius while the model is in Fahrenheit, so each side must show its
    // own units for the same 40 degrees.
    units->setValue(L"Celsius", false);
    EXPECT_EQ(L"104.00", shown(target));
    EXPECT_EQ(L"40.00", shown(copiedTarget));
}

TEST_F(TLX62Test, MethodCopiesKeepTheirOwnSoakTimeUnits) {
    const auto driver = makeDriver(1.16);
    // The literal is split because a hex escape takes in every hex digit that follows. Written in
    // one piece, the "B1" of the key would become part of the \x0B character.
    const std::wstring soak = L"BaseOils\x0B"
                              L"B1 Soak Time";
    driver->getConfigParameter(soak, 1)->setValue(L"600", false);
    std::vector<std::shared_ptr<IConfigParameter>> copies;
    driver->copyConfigParameters(copies,
                                 L"BaseOils\x0B"
                                 L"Test",
                                 1, UserAccessLevel3);
    // The units parameter comes with the method's own copies, so changing it converts those copies
    // and nothing in the model.
    const auto units = byKey(copies, L"Soak Time Units");
    const auto copiedSoak = byKey(copies, L"B1 Soak Time");
    ASSERT_TRUE(units && copiedSoak);
    units->setValue(L"Minutes", false);
    // 600 seconds are 10 minutes, while the model goes on showing 600.
    EXPECT_EQ(L"10", shown(copiedSoak));
    EXPECT_EQ(L"600", shown(driver->getConfigParameter(soak, 1)));
}

TEST_F(TLX62Test, ReportsBoardsAndOptionsOnlyForItsBaths) {
    const auto driver = makeDriver(1.16);
    // Bath 0: options with the coolers bit, a main board of 1.07; bath 1: a main board of 1.08.
    EXPECT_EQ(L"BI", deliver(L"QBI"
                             L"0100"
                             L"01"
                             L"00006B0000004120"
                             L"0100"
                             L"01"
                             L"00006C0000004120")
                         .text);
    EXPECT_FALSE(driver->hasCoolers(0)) << "a main board of 1.07 has no coolers";
    EXPECT_TRUE(driver->hasCoolers(1));
    EXPECT_DOUBLE_EQ(1.08, driver->getMicroBoardFirmwareVersion(L"Main Micro Board", 1));
    EXPECT_DOUBLE_EQ(1.08, driver->getMicroBoardFirmwareVersion(0, 1));
    // A board that isn't there, or a bath that doesn't exist, gives version 0 and no error.
    EXPECT_EQ(0.0, driver->getMicroBoardFirmwareVersion(L"Valve Control Board", 1));
    EXPECT_EQ(0.0, driver->getMicroBoardFirmwareVersion(L"Main Micro Board", 2));
    EXPECT_EQ(0.0, driver->getMicroBoardFirmwareVersion(0, 2));
    EXPECT_EQ(nullptr, driver->getMicroBoardInfo(0, 2));
    // Each bath has one board, so index 1 is past the end. The null answer is what ends the board
    // loop in dumpModel.
    EXPECT_EQ(nullptr, driver->getMicroBoardInfo(1, 1));
    // The reply sent 0x0001. Main boards this old have bit 1 set by the driver, and 0x0001 with
    // 0x0002 gives 0x0003.
    EXPECT_EQ(0x0003, driver->getMicroControllerOptions(0));
    EXPECT_EQ(0, driver->getMicroControllerOptions(2));
}

} // namespace
