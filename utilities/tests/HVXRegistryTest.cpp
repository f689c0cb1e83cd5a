/*
 * Exercises the registry accessor against keys under the current user, one key per test, named
 * after the test. Values are written and read back through the accessor, while their stored type
 * and bytes are checked through the platform's registry functions, so a setter and a getter that
 * share a mistake cannot hide it. Failures are checked by a table giving the key's state, the
 * call, and the expected text, user message and error code. The last test has a forked child write
 * what the parent then reads.
 */
#include "utilities/IRegistry.h"

#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace HVXCMN;
namespace reg = platform::registry;
namespace pt = boost::posix_time;
using Bytes = std::vector<std::uint8_t>;

// Takes the value apart from the low byte up: 1'000'000 is 0x0F4240 and gives 0x40, 0x42, 0x0F and
// five zero bytes.
Bytes littleEndian(std::uint64_t value) {
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
    return bytes;
}

// The test's name is the last component of the key path, so tests do not see one another's values.
class HVXRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here also skips the test's body, so nothing is written when there is no
        // test home.
        ASSERT_FALSE(testHome().empty());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = {L"SOFTWARE", L"HalvexInstrument", L"UtilitiesTest", StringToWString(name)};
        for (const std::wstring& component : m_path)
            m_pathText += component + L'\\';
    }

    // Gives a new accessor already opened on the test's key. By default a missing key is created;
    // with create off the open throws, which shows that the key was stored earlier.
    std::shared_ptr<IRegistry> open(std::uint32_t access = reg::kKeyAllAccess, bool create = true) const {
        std::shared_ptr<IRegistry> registry = GetRegistry();
        registry->openKey(reg::kCurrentUser, m_path, create, access);
        return registry;
    }

    // The stored type and bytes of a value, read past the accessor.
    std::pair<std::uint32_t, Bytes> raw(const std::wstring& name) const {
        // The first query passes no buffer and asks just for the size, the second fetches that
        // many bytes. EXPECT is used because the ASSERT macros cannot return from a function that
        // has a result.
        reg::UniqueKey key;
        EXPECT_EQ(reg::openKey(reg::kCurrentUser, m_pathText, reg::kKeyRead, key.out()), reg::kSuccess);
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        EXPECT_EQ(reg::queryValue(key.get(), name, &type, nullptr, &size), reg::kSuccess);
        Bytes data(size);
        EXPECT_EQ(reg::queryValue(key.get(), name, &type, data.data(), &size), reg::kSuccess);
        return {type, data};
    }

    std::vector<std::wstring> m_path;
    // Because it ends in a backslash and the messages put one of their own before a value's name,
    // the expected texts show two in a row there.
    std::wstring m_pathText; // each component followed by a backslash, as the messages show it
};

// Writes through one accessor, resets the platform's registry, then reads through another. The
// samples are the edges of each kind: empty, zero, negative, special and very long values.
TEST_F(HVXRegistryTest, EveryKindSurvivesAReloadOfTheFile) {
    const Bytes byteArrays[] = {{}, {0, 1, 0xFF}, Bytes(1000, 0xA5)};
    const double doubles[] = {-1.5e-300, 0.1, -0.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    const std::uint32_t dwords[] = {0, 0xDEADBEEF};
    // Includes a character outside the basic plane as well as a backslash, quotes and a newline,
    // which a text file would have to escape.
    const std::wstring strings[] = {L"", L"plain", L"\u0416\u00B0 \U0001F600",
                                    L"back\\slash \"quoted\"\nline"};
    // 1400-01-01 is the earliest date the Boost calendar accepts. The first time has microseconds,
    // so a format that rounds to milliseconds or seconds would fail.
    const pt::ptime times[] = {
        pt::ptime(boost::gregorian::date(2024, 2, 29),
                  pt::hours(13) + pt::seconds(7) + pt::microseconds(123456)),
        pt::ptime(boost::gregorian::date(1400, 1, 1)), pt::ptime(boost::date_time::not_a_date_time),
        pt::ptime(boost::date_time::pos_infin), pt::ptime(boost::date_time::neg_infin)};
    // A negative duration and one far longer than a day show that the value is not treated as a
    // time of day.
    const pt::time_duration durations[] = {-(pt::hours(5) + pt::microseconds(7)), pt::hours(100000),
                                           pt::time_duration(boost::date_time::pos_infin),
                                           pt::time_duration(boost::date_time::not_a_date_time)};
    // The index keeps the samples apart: "bytes" and 0 give the value name "bytes0".
    const auto name = [](const char* kind, std::size_t i) {
        return StringToWString(kind + std::to_string(i));
    };

    {
        auto registry = open();
        // The first array is empty, so a size of 0 arrives with a pointer that may be null.
        for (std::size_t i = 0; i < std::size(byteArrays); ++i)
            registry->setByteArray(name("bytes", i), byteArrays[i].data(),
                                   std::uint32_t(byteArrays[i].size()));
        for (std::size_t i = 0; i < std::size(doubles); ++i)
            registry->setDouble(name("double", i), doubles[i]);
        for (std::size_t i = 0; i < std::size(dwords); ++i)
            registry->setDWORD(name("dword", i), dwords[i]);
        for (std::size_t i = 0; i < std::size(strings); ++i)
            registry->setString(name("string", i), strings[i]);
        for (std::size_t i = 0; i < std::size(times); ++i)
            registry->setTime(name("time", i), times[i]);
        for (std::size_t i = 0; i < std::size(durations); ++i)
            registry->setTimeDuration(name("duration", i), durations[i]);
    }
    // The writing accessor went out of scope above, before the reset. The accessor below opens
    // without creating, so a key that was not kept fails the open instead of appearing empty.
    reg::resetForTests();

    auto registry = open(reg::kKeyRead, false);
    for (std::size_t i = 0; i < std::size(byteArrays); ++i) {
        Bytes buffer(2000);
        // The size goes in as the buffer's room and comes back as the number of bytes stored. 2000
        // leaves room for the largest sample, and the buffer is then cut to the returned size.
        std::uint32_t size = std::uint32_t(buffer.size());
        registry->getByteArray(name("bytes", i), buffer.data(), size);
        buffer.resize(size);
        EXPECT_EQ(buffer, byteArrays[i]) << i;
    }
    // The bit patterns are compared because NaN is unequal to itself and -0.0 equals 0.0, so
    // comparing the numbers would fail the one and miss a lost sign in the other.
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(registry->getDouble(name("double", i))),
                  std::bit_cast<std::uint64_t>(doubles[i]))
            << i;
    for (std::size_t i = 0; i < std::size(dwords); ++i)
        EXPECT_EQ(registry->getDWORD(name("dword", i)), dwords[i]) << i;
    for (std::size_t i = 0; i < std::size(strings); ++i) {
        // The old content must be replaced even by the empty sample, which would go unnoticed if
        // the text started out empty.
        std::wstring text = L"old";
        registry->getString(name("string", i), text, 100);
        EXPECT_EQ(text, strings[i]) << i;
    }
    // The text form shows the fraction of a second and has words for the special values, so a
    // mismatch is readable in the output.
    for (std::size_t i = 0; i < std::size(times); ++i)
        EXPECT_EQ(pt::to_simple_string(registry->getTime(name("time", i))), pt::to_simple_string(times[i]))
            << i;
    for (std::size_t i = 0; i < std::size(durations); ++i)
        EXPECT_EQ(pt::to_simple_string(registry->getTimeDuration(name("duration", i))),
                  pt::to_simple_string(durations[i]))
            << i;
}

// The stored bytes are those every other reader of these settings expects.
TEST_F(HVXRegistryTest, StoredValueFormats) {
    // A time is stored as microseconds counted from Julian day 0. Noon on 2000-01-01 is 2451545 *
    // 86'400'000'000 + 43'200'000'000 = 211'813'531'200'000'000.
    constexpr std::uint64_t kJulianDay2000 = 2451545; // 2000-01-01
    constexpr std::uint64_t kMicrosecondsPerDay = 86'400'000'000;
    // The numbers are stored low byte first: 1.0 is 0x3FF0000000000000, so 0xF0 and 0x3F come
    // last. A text is UTF-16 with its closing zero unit included. An unset time takes the second
    // largest signed 64-bit value and positive infinity the largest. Minus one microsecond has all
    // 64 bits set.
    const struct {
        const wchar_t* name;
        std::function<void(IRegistry&)> write;
        std::uint32_t type;
        Bytes bytes;
    } cases[] = {
        {L"double",
         [](IRegistry& r) { r.setDouble(L"double", 1.0); },
         reg::kBinary,
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {L"dword", [](IRegistry& r) { r.setDWORD(L"dword", 0x01020304); }, reg::kDword, {4, 3, 2, 1}},
        {L"string",
         [](IRegistry& r) { r.setString(L"string", L"A\u0416"); },
         reg::kString,
         {0x41, 0, 0x16, 0x04, 0, 0}},
        {L"bytes",
         [](IRegistry& r) {
             // The temporary vector lives until the end of the whole call expression, so its
             // pointer is valid while the setter runs.
             r.setByteArray(L"bytes", Bytes{1, 2}.data(), 2);
         },
         reg::kBinary,
         {1, 2}},
        {L"noon",
         [](IRegistry& r) {
             r.setTime(L"noon", pt::ptime(boost::gregorian::date(2000, 1, 1), pt::hours(12)));
         },
         reg::kBinary, littleEndian(kJulianDay2000 * kMicrosecondsPerDay + 12 * 3'600'000'000ull)},
        {L"nadt", [](IRegistry& r) { r.setTime(L"nadt", pt::ptime(boost::date_time::not_a_date_time)); },
         reg::kBinary, littleEndian(0x7FFFFFFFFFFFFFFE)},
        {L"inf", [](IRegistry& r) { r.setTime(L"inf", pt::ptime(boost::date_time::pos_infin)); },
         reg::kBinary, littleEndian(0x7FFFFFFFFFFFFFFF)},
        {L"second", [](IRegistry& r) { r.setTimeDuration(L"second", pt::seconds(1)); }, reg::kBinary,
         littleEndian(1'000'000)},
        {L"minus", [](IRegistry& r) { r.setTimeDuration(L"minus", -pt::microseconds(1)); }, reg::kBinary,
         littleEndian(~0ull)},
    };
    auto registry = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(WStringToString(c.name));
        c.write(*registry);
        // Read through the platform's functions and not the accessor's getters, so that the stored
        // form itself is what gets compared.
        const auto [type, bytes] = raw(c.name);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(HVXRegistryTest, ExistenceAndEnumeration) {
    {
        auto registry = open();
        registry->setDWORD(L"Value", 1);
        registry->setDWORD(L"Other", 2);
        // Each child key needs an accessor of its own, because one that is open refuses a second
        // open.
        for (const wchar_t* sub : {L"One", L"Two"}) {
            auto child = GetRegistry();
            std::vector<std::wstring> path = m_path;
            path.push_back(sub);
            child->openKey(reg::kCurrentUser, path, true, reg::kKeyAllAccess);
        }
    }

    auto registry = GetRegistry();
    std::vector<std::wstring> missing = m_path;
    missing.push_back(L"Missing");
    // An empty value name asks about the key alone. The accessor has not been opened at this
    // point; the question names its own root and path.
    EXPECT_FALSE(registry->determineExistance(reg::kCurrentUser, missing, L""));
    EXPECT_TRUE(registry->determineExistance(reg::kCurrentUser, m_path, L""));
    // The value was stored as "Value", so this also shows that value names match in either case.
    EXPECT_TRUE(registry->determineExistance(reg::kCurrentUser, m_path, L"value"));
    EXPECT_FALSE(registry->determineExistance(reg::kCurrentUser, m_path, L"Missing"));

    registry->openKey(reg::kCurrentUser, m_path, false, reg::kKeyRead);
    std::wstring names;
    // Indexes start at 0. The first one past the end returns false and leaves the text as it was,
    // which is how a caller's loop knows where to stop.
    EXPECT_TRUE(registry->enumerateKey(0, names));
    EXPECT_TRUE(registry->enumerateKey(1, names));
    EXPECT_FALSE(registry->enumerateKey(2, names));
    EXPECT_EQ(names, L"OneTwo"); // appended, not assigned
    names.clear();
    // "Other" was written second and is found at index 1, so the values come in the order of
    // writing here; sorted by name it would be at index 0.
    EXPECT_TRUE(registry->enumerateValue(1, names));
    EXPECT_FALSE(registry->enumerateValue(2, names));
    EXPECT_EQ(names, L"Other");
}

TEST_F(HVXRegistryTest, DeleteSubKey) {
    auto registry = open();
    {
        auto child = GetRegistry();
        std::vector<std::wstring> path = m_path;
        path.insert(path.end(), {L"Sub", L"Deeper"});
        // Creating the deeper key creates "Sub" on the way, so the deletion below has a nested key
        // with a value to remove.
        child->openKey(reg::kCurrentUser, path, true, reg::kKeyAllAccess);
        child->setDWORD(L"Value", 1);
    }
    std::vector<std::wstring> sub = m_path;
    sub.push_back(L"Sub");
    // An empty name must delete nothing, neither the open key nor what lies below it.
    registry->deleteSubKey(L"");
    EXPECT_TRUE(registry->determineExistance(reg::kCurrentUser, sub, L""));
    // The lower-case name must find "Sub" and take the key below it along.
    registry->deleteSubKey(L"sub");
    EXPECT_FALSE(registry->determineExistance(reg::kCurrentUser, sub, L""));
    registry->deleteSubKey(L"Sub"); // already gone: no failure
}

TEST_F(HVXRegistryTest, ReadsThatDoNotFitTheBuffer) {
    auto registry = open();
    registry->setString(L"Five", L"abcde");
    // The explicit length keeps the zero inside the stored text; built from the literal alone the
    // string would end after "ab".
    registry->setString(L"Zero", std::wstring(L"ab\0cd", 5));
    registry->setByteArray(L"Three", Bytes{1, 2, 3}.data(), 3);

    std::wstring text;
    // The maximum counts characters without the closing zero, so five characters fit a maximum of
    // 5.
    registry->getString(L"Five", text, 5);
    EXPECT_EQ(text, L"abcde");
    registry->getString(L"Zero", text, 10);
    EXPECT_EQ(text, L"ab"); // up to the first zero

    Bytes buffer(4);
    std::uint32_t size = 4;
    registry->getByteArray(L"Three", buffer.data(), size);
    EXPECT_EQ(size, 3u);
    // The size has to be set again because the previous call overwrote it. Two bytes are too few
    // for three, and the read must throw instead of returning a part.
    size = 2;
    try {
        registry->getByteArray(L"Three", buffer.data(), size);
        ADD_FAILURE() << "no exception";
    } catch (const HVXArchiveException& e) {
        EXPECT_EQ(*boost::get_error_info<tagErrorCode>(e), reg::kMoreData);
    }
}

// The state a failing call finds: an accessor that was never opened, one with full access, one
// that may only read, or one whose key was deleted while it was held open.
enum class Setup { Unopened, Open, OpenReadOnly, OpenDeleted };

struct Failure {
    const char* label;
    Setup setup;
    std::function<void(IRegistry&)> action;
    std::string what;         // with {P} for the recorded path
    std::wstring userMessage; // with {P} for the recorded path
    // Empty means that the exception carries no code. That differs from a code of 0, which is
    // attached when the system call worked but the value has the wrong type or size.
    std::optional<std::uint32_t> code;
};

// Puts the recorded path in place of each "{P}".
std::string expand(std::string text, const std::string& path) {
    // The search goes on behind the inserted path, so a path that itself contained "{P}" could not
    // make it loop. With the path "a\", "{P}{P}" becomes "a\a\"; the 3 is the length of the mark.
    for (std::size_t at = 0; (at = text.find("{P}", at)) != std::string::npos; at += path.size())
        text.replace(at, 3, path);
    return text;
}

TEST_F(HVXRegistryTest, FailuresRaiseArchiveExceptionsWithTextMessageAndCode) {
    // The texts are compared whole, so whether a method's name is followed by parentheses is part
    // of each expected text.
    const std::string unopened = " called on unopened registry key.";
    const std::wstring notOpen = L"Tried to operate on an unopen registry key.";
    std::uint8_t buffer[8] = {};
    std::uint32_t size = sizeof buffer;
    std::wstring text;
    const pt::ptime time;
    const pt::time_duration duration;

    // Calls on an unopened key carry no code. On an open key, a missing value gives 2 and a text
    // over the maximum 0xEA, which is 234. A value of the wrong type, or four bytes read as a
    // double, gives 0. Opening twice shows the path two times in a row. A read-only key gives 5
    // and a deleted one 0x3FA, which is 1018. Lambdas that use buffer, size or text hold
    // references, so those variables must outlive the loop below.
    const Failure failures[] = {
        {"getByteArray",
         Setup::Unopened,
         [&](IRegistry& r) { r.getByteArray(L"x", buffer, size); },
         "HVXRegistry::getByteArray" + unopened,
         notOpen,
         {}},
        {"getDouble",
         Setup::Unopened,
         [](IRegistry& r) { r.getDouble(L"x"); },
         "HVXRegistry::getDouble" + unopened,
         notOpen,
         {}},
        {"getDWORD",
         Setup::Unopened,
         [](IRegistry& r) { r.getDWORD(L"x"); },
         "HVXRegistry::getDWORD" + unopened,
         notOpen,
         {}},
        {"getString",
         Setup::Unopened,
         [&](IRegistry& r) { r.getString(L"x", text, 5); },
         "HVXRegistry::getString" + unopened,
         notOpen,
         {}},
        {"getTime",
         Setup::Unopened,
         [](IRegistry& r) { r.getTime(L"x"); },
         "HVXRegistry::getTime" + unopened,
         notOpen,
         {}},
        {"getTimeDuration",
         Setup::Unopened,
         [](IRegistry& r) { r.getTimeDuration(L"x"); },
         "HVXRegistry::getTimeDuration" + unopened,
         notOpen,
         {}},
        {"setByteArray",
         Setup::Unopened,
         [&](IRegistry& r) { r.setByteArray(L"x", buffer, 1); },
         "HVXRegistry::setByteArray" + unopened,
         notOpen,
         {}},
        {"setDouble",
         Setup::Unopened,
         [](IRegistry& r) { r.setDouble(L"x", 1); },
         "HVXRegistry::setDouble()" + unopened,
         notOpen,
         {}},
        {"setDWORD",
         Setup::Unopened,
         [](IRegistry& r) { r.setDWORD(L"x", 1); },
         "HVXRegistry::setDWORD()" + unopened,
         notOpen,
         {}},
        {"setString",
         Setup::Unopened,
         [](IRegistry& r) { r.setString(L"x", L""); },
         "HVXRegistry::setString()" + unopened,
         notOpen,
         {}},
        {"setTime",
         Setup::Unopened,
         [&](IRegistry& r) { r.setTime(L"x", time); },
         "HVXRegistry::setTime()" + unopened,
         notOpen,
         {}},
        {"setTimeDuration",
         Setup::Unopened,
         [&](IRegistry& r) { r.setTimeDuration(L"x", duration); },
         "HVXRegistry::setTimeDuration()" + unopened,
         notOpen,
         {}},
        {"deleteSubKey",
         Setup::Unopened,
         [](IRegistry& r) { r.deleteSubKey(L"x"); },
         "HVXRegistry::deleleSubKey()" + unopened,
         notOpen,
         {}},
        {"enumerateKey",
         Setup::Unopened,
         [&](IRegistry& r) { r.enumerateKey(0, text); },
         "HVXRegistry::enumerateKey()" + unopened,
         notOpen,
         {}},
        {"enumerateValue",
         Setup::Unopened,
         [&](IRegistry& r) { r.enumerateValue(0, text); },
         "HVXRegistry::enumerateValue()" + unopened,
         notOpen,
         {}},

        {"missing value", Setup::Open, [](IRegistry& r) { r.getDWORD(L"Missing"); },
         "HVXRegistry::getDWORD failed to get value at '{P}\\Missing' due to system error '0x00000002'.",
         L"Failure occurred while trying to retrieve value 'Missing' from registry.", 2},
        {"DWORD stored as text", Setup::Open, [](IRegistry& r) { r.getDWORD(L"Text"); },
         "HVXRegistry::getDWORD failed to get value at '{P}\\Text' due to system error '0x00000000'.",
         L"Failure occurred while trying to retrieve value 'Text' from registry.", 0},
        {"text longer than the maximum", Setup::Open, [&](IRegistry& r) { r.getString(L"Text", text, 5); },
         "HVXRegistry::getString failed to get value at '{P}\\Text' due to system error '0x000000EA'.",
         L"Failure occurred while trying to retrieve value 'Text' from registry.", 234},
        {"expandable text", Setup::Open, [&](IRegistry& r) { r.getString(L"Expand", text, 50); },
         "HVXRegistry::getString failed to get value at '{P}\\Expand' due to system error '0x00000000'.",
         L"Failure occurred while trying to retrieve value 'Expand' from registry.", 0},
        {"double of four bytes", Setup::Open, [](IRegistry& r) { r.getDouble(L"Short"); },
         "HVXRegistry::getDouble failed to get value at '{P}\\Short' due to system error '0x00000000'.",
         L"Failure occurred while trying to retrieve value 'Short' from registry.", 0},
        {"open twice",
         Setup::Open,
         [this](IRegistry& r) { r.openKey(reg::kCurrentUser, m_path, false, reg::kKeyRead); },
         "HVXRegistry::openKey() was unable to open '{P}{P}' due to registry already in use.",
         L"Failed to open registry key '{P}{P}'.",
         {}},

        {"set on a read-only key", Setup::OpenReadOnly, [](IRegistry& r) { r.setDWORD(L"X", 1); },
         "HVXRegistry::setDWORD() failed to set value at '{P}\\X' due to system error '0x00000005'.",
         L"Failure occurred while trying to set value 'X' in registry.", 5},
        {"set bytes on a read-only key", Setup::OpenReadOnly,
         [&](IRegistry& r) { r.setByteArray(L"X", buffer, 1); },
         "HVXRegistry::setByteArray failed to set value at '{P}\\X' due to system error '0x00000005'.",
         L"Failure occurred while trying to set value 'X' in registry.", 5},

        {"delete under a deleted key", Setup::OpenDeleted, [](IRegistry& r) { r.deleteSubKey(L"Sub"); },
         "HVXRegistry::deleteSubKey() failed to delete subkey '{P}\\Sub' due to system error '0x000003FA'.",
         L"Failure occurred trying to delete registry key '{P}\\Sub'.", 1018},
        {"enumerate a deleted key", Setup::OpenDeleted, [&](IRegistry& r) { r.enumerateKey(0, text); },
         "HVXRegistry::enumerateKey() failed at index[0] while enumerating '{P}' due to system error "
         "'0x000003FA'.",
         L"Failed to enumerate subkeys of registry key '{P}'.", 1018},
        {"enumerate values of a deleted key", Setup::OpenDeleted,
         [&](IRegistry& r) { r.enumerateValue(3, text); },
         "HVXRegistry::enumerateValue() failed at index[3] while enumerating '{P}' due to system error "
         "'0x000003FA'.",
         L"Failed to enumerate values of registry key '{P}'.", 1018},
    };

    {
        auto registry = open();
        // Six characters, one more than the maximum of 5 that the table's case asks for.
        registry->setString(L"Text", L"abcdef");
        // Half the size of a double, so reading it as one must fail.
        registry->setByteArray(L"Short", buffer, 4);
        const Bytes expand = reg::toRegistryText(L"%HOME%");
        reg::UniqueKey key;
        ASSERT_EQ(reg::openKey(reg::kCurrentUser, m_pathText, reg::kKeyAllAccess, key.out()), reg::kSuccess);
        // The accessor's setString stores plain text, so a value of the expandable type has to be
        // written through the platform's function.
        ASSERT_EQ(reg::setValue(key.get(), L"Expand", reg::kExpandString, expand.data(),
                                std::uint32_t(expand.size())),
                  reg::kSuccess);
    }

    const std::string path = WStringToString(m_pathText);
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.label);
        // Each case gets a new accessor, so a failed call or an open key does not carry over to
        // the next. For the unopened cases it is used as it is.
        std::shared_ptr<IRegistry> registry = GetRegistry();
        std::string shownPath = path;
        if (f.setup == Setup::Open)
            registry = open();
        if (f.setup == Setup::OpenReadOnly)
            registry = open(reg::kKeyRead, false);
        // The key is deleted behind the accessor's back, so the accessor still believes it is open
        // and the failure comes from the system. Opening with create on makes the key again for
        // each such case, and the recorded path grows by the extra component.
        if (f.setup == Setup::OpenDeleted) {
            std::vector<std::wstring> doomed = m_path;
            doomed.push_back(L"Doomed");
            registry->openKey(reg::kCurrentUser, doomed, true, reg::kKeyAllAccess);
            ASSERT_EQ(reg::deleteTree(reg::kCurrentUser, m_pathText + L"Doomed"), reg::kSuccess);
            shownPath += "Doomed\\";
        }
        try {
            f.action(*registry);
            ADD_FAILURE() << "no exception";
        } catch (const HVXArchiveException& e) {
            EXPECT_EQ(e.what(), expand(f.what, shownPath));
            // The expansion works on 8-bit text, so the wide message is narrowed and widened
            // again. That loses nothing here, as its characters all fit in one byte.
            EXPECT_EQ(std::wstring(e.getUserMessage()),
                      StringToWString(expand(WStringToString(f.userMessage), shownPath)));
            const std::uint32_t* code = boost::get_error_info<tagErrorCode>(e);
            // Turning a null pointer into an empty optional lets one comparison check both whether
            // a code is attached and which one.
            EXPECT_EQ(code ? std::optional<std::uint32_t>(*code) : std::nullopt, f.code);
            // These exceptions leave the level unset, so code that reads it must be ready for a
            // null pointer.
            EXPECT_EQ(boost::get_error_info<tagExceptionLevel>(e), nullptr);
        }
    }
}

TEST_F(HVXRegistryTest, FailedOpenLeavesNoKeyOpen) {
    std::vector<std::wstring> missing = m_path;
    missing.push_back(L"Missing");
    auto registry = GetRegistry();
    try {
        // With create off, the missing key must raise an error that names the full path and
        // carries code 2.
        registry->openKey(reg::kCurrentUser, missing, false, reg::kKeyRead);
        ADD_FAILURE() << "no exception";
    } catch (const HVXArchiveException& e) {
        const std::string path = WStringToString(m_pathText) + "Missing\\";
        EXPECT_EQ(e.what(), "HVXRegistry::openKey() was unable to open '" + path +
                                "' due to system error '0x00000002'.");
        EXPECT_EQ(std::wstring(e.getUserMessage()),
                  L"Failed to open registry key '" + StringToWString(path) + L"'.");
        EXPECT_EQ(*boost::get_error_info<tagErrorCode>(e), 2u);
    }
    // After the failed open the accessor must behave as unopened, and the attempt must not have
    // created the key.
    EXPECT_THROW(registry->getDWORD(L"x"), HVXArchiveException);
    EXPECT_FALSE(registry->determineExistance(reg::kCurrentUser, missing, L""));

    try {
        // A null root is an error and throws, whereas a key that is merely missing gives false.
        registry->determineExistance(nullptr, m_path, L"");
        ADD_FAILURE() << "no exception";
    } catch (const HVXArchiveException& e) {
        EXPECT_EQ(e.what(), "HVXRegistry::determineExistance() was unable to open '" +
                                WStringToString(m_pathText) + "' due to system error '0x00000006'.");
        EXPECT_EQ(*boost::get_error_info<tagErrorCode>(e), reg::kInvalidHandle);
    }
}

TEST_F(HVXRegistryTest, ValuesWrittenByAnotherProcessAreRead) {
    auto registry = GetRegistry();
    // Loaded here before the other process writes.
    ASSERT_FALSE(registry->determineExistance(reg::kCurrentUser, m_path, L"Count"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Failure is assumed until both writes are through, so an exception leaves the status at
        // 1.
        int status = 1;
        // No exception may leave this block, or the child would unwind into the test runner and
        // carry on with the parent's tests. The writer is destroyed at the end of the block,
        // before the child leaves by _exit, which runs no exit handlers and does not flush output
        // buffers copied from the parent.
        try {
            auto writer = open();
            writer->setDWORD(L"Count", 42);
            writer->setString(L"Name", L"\u0416 child");
            status = 0;
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    // Waiting for the child puts its writes before the reads below, and its exit status tells
    // whether they succeeded.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The same accessor answered false before the fork, so it must notice the change and not
    // repeat what it knew.
    EXPECT_TRUE(registry->determineExistance(reg::kCurrentUser, m_path, L"Count"));
    registry->openKey(reg::kCurrentUser, m_path, false, reg::kKeyRead);
    EXPECT_EQ(registry->getDWORD(L"Count"), 42u);
    std::wstring name;
    registry->getString(L"Name", name, 20);
    EXPECT_EQ(name, L"\u0416 child");
}

} // namespace
