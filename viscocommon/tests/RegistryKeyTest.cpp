/*
 * Runs RegistryKey against a registry prepared by the fixture: SetUp writes a test key with four
 * values and two sub-keys, and the tests open it again through wrappers of their own. One
 * table-driven test covers the result codes and checks after each call that the wrapper still
 * works. The others cover a failed open, the created or existing report, and the stored bytes,
 * which are read back through the platform functions instead of the wrapper.
 */
#include "viscocommon/RegistryKey.h"

#include "platform/system/tests/RegistryTestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace reg = platform::registry;

namespace {

const std::vector<std::wstring> kPath = {L"SOFTWARE", L"HalvexInstrument", L"Test"};
const std::wstring kText250(250, L'x');

class RegistryKeyTest : public RegistryTestHome {
protected:
    void SetUp() override {
        RegistryTestHome::SetUp();
        RegistryKey key;
        ASSERT_EQ(key.OpenPath(reg::kLocalMachine, kPath, true, reg::kKeyAllAccess), 0u);
        ASSERT_EQ(key.SetString(L"Text", kText250, 250), 0u);
        // One character over the 250 that the queries below allow, while Text fits exactly;
        // together they mark both sides of the limit.
        ASSERT_EQ(key.SetString(L"Long", kText250 + L"y", 251), 0u);
        ASSERT_EQ(key.SetDWORD(L"Number", 7), 0u);
        ASSERT_EQ(key.SetBinary64(L"Words", {1, 2}), 0u);
        for (const wchar_t* name : {L"A", L"B"}) {
            // A wrapper of its own for each sub-key, because key still holds the test key and a
            // second OpenPath on it would answer 170. The destructor closes it at the end of each
            // round.
            RegistryKey sub;
            ASSERT_EQ(sub.OpenPath(reg::kLocalMachine, {L"SOFTWARE", L"HalvexInstrument", L"Test", name}, true,
                                   reg::kKeyAllAccess),
                      0u);
        }
        ASSERT_EQ(key.Close(), 0u);
    }

    // A wrapper holding the test key.
    void open(RegistryKey& key) { ASSERT_EQ(key.OpenPath(reg::kLocalMachine, kPath, false, reg::kKeyAllAccess), 0u); }
};

// Each case gets a newly opened wrapper and returns one code. Where an out-parameter matters too,
// the lambda folds it into that code: if the variable is not as it should be, it returns a number
// other than the expected one, so the single comparison fails.
TEST_F(RegistryKeyTest, CodesOfEachOperation) {
    const struct {
        const char* what;
        std::function<RegistryKey::Error(RegistryKey&)> call;
        RegistryKey::Error expected;
    } cases[] = {
        {"OpenPath while a key is open",
         [](RegistryKey& k) { return k.OpenPath(reg::kLocalMachine, {L"SOFTWARE"}, false, reg::kKeyRead); }, 170},
        {"OpenSubKey while a sub-key is open",
         [](RegistryKey& k) {
             // The result is not looked at here: had A not opened, no sub-key would be open, B
             // would open with 0 and the case would miss its 170.
             k.OpenSubKey(L"A", reg::kKeyRead);
             return k.OpenSubKey(L"B", reg::kKeyRead);
         },
         170},
        {"OpenSubKey of a missing key", [](RegistryKey& k) { return k.OpenSubKey(L"C", reg::kKeyRead); },
         reg::kFileNotFound},
        {"CloseSubKey without a sub-key", [](RegistryKey& k) { return k.CloseSubKey(); }, 0},
        {"EnumKey past the last", [](RegistryKey& k) {
             wchar_t name[8];
             std::uint32_t length = 8;
             // The sub-keys A and B have the indexes 0 and 1, so 2 is the first index past the
             // end.
             return k.EnumKey(2, name, &length);
         },
         reg::kNoMoreItems},
        {"EnumValue into a buffer without room for the terminator",
         [](RegistryKey& k) {
             wchar_t name[4];
             std::uint32_t length = 4;
             // Four characters of name and the terminator need five places; the buffer has four.
             return k.EnumValue(0, name, &length); // "Text"
         },
         reg::kMoreData},
        {"QueryDWORD of a string", [](RegistryKey& k) {
             std::uint32_t value = 99;
             const auto result = k.QueryDWORD(L"Text", value);
             // A value that was overwritten turns the answer into 0, which does not match the
             // expected error.
             return value == 99 ? result : 0;
         },
         reg::kCantRead},
        {"QueryDWORD of a missing value",
         [](RegistryKey& k) {
             std::uint32_t value = 0;
             return k.QueryDWORD(L"None", value);
         },
         reg::kCantRead},
        {"QueryDouble of an 8-byte binary", [](RegistryKey& k) {
             double value = 0;
             // Words was written by SetBinary64, but a double is stored the same way, as 8 binary
             // bytes; only type and size decide, so the query succeeds whatever number the bits
             // make.
             return k.QueryDouble(L"Words", value);
         },
         0},
        {"QueryBinary64 of a DWORD",
         [](RegistryKey& k) {
             std::array<std::uint32_t, 2> words{5, 6};
             const auto result = k.QueryBinary64(L"Number", words);
             return words == std::array<std::uint32_t, 2>{5, 6} ? result : 0;
         },
         reg::kCantRead},
        {"QueryString of 250 characters with room for 250",
         [](RegistryKey& k) {
             std::wstring value;
             const auto result = k.QueryString(L"Text", value, 250);
             // Here success is expected, so a wrong text is reported as 99, not 0.
             return value == kText250 ? result : 99;
         },
         0},
        {"QueryString of 251 characters with room for 250",
         [](RegistryKey& k) {
             std::wstring value = L"kept";
             const auto result = k.QueryString(L"Long", value, 250);
             return value == L"kept" ? result : 0;
         },
         reg::kCantRead},
        {"QueryString of a DWORD",
         [](RegistryKey& k) {
             std::wstring value;
             return k.QueryString(L"Number", value, 250);
         },
         reg::kCantRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryKey key;
        open(key);
        EXPECT_EQ(c.call(key), c.expected);
        // Whatever failed, the test key is still open.
        std::uint32_t number = 0;
        // Needed for the case that left sub-key A open: Number lies in the test key and can be
        // read only once that is the open key again. In the other cases no sub-key is open and the
        // call answers 0 as well.
        EXPECT_EQ(key.CloseSubKey(), 0u);
        EXPECT_EQ(key.QueryDWORD(L"Number", number), 0u);
        EXPECT_EQ(number, 7u);
    }
}

TEST_F(RegistryKeyTest, FailedOpenLeavesNoKey) {
    RegistryKey key;
    const wchar_t* path[] = {L"SOFTWARE", L"HalvexInstrument", L"Missing", L"Deeper"};
    // The first two components exist and the third does not, so the keys opened on the way must be
    // closed again before the error is returned.
    EXPECT_EQ(key.OpenPath(reg::kLocalMachine, path, 4, false, reg::kKeyRead), reg::kFileNotFound);
    EXPECT_EQ(key.LastResult(), reg::kFileNotFound);
    EXPECT_EQ(key.Close(), reg::kInvalidHandle); // nothing open
    // and the wrapper is free for the next path; empty components pad it
    const wchar_t* padded[] = {L"SOFTWARE", L"", L"HalvexInstrument", L"", L"Test"};
    // An empty component opens the same key again, so these five entries lead to the same key as
    // the three of kPath.
    EXPECT_EQ(key.OpenPath(reg::kLocalMachine, padded, 5, false, reg::kKeyRead), 0u);
    std::uint32_t number = 0;
    EXPECT_EQ(key.QueryDWORD(L"Number", number), 0u);
    EXPECT_EQ(number, 7u);
}

TEST_F(RegistryKeyTest, CreateReportsWhetherTheLastKeyIsNew) {
    std::vector<std::wstring> path = kPath;
    path.push_back(L"New");
    RegistryKey created;
    // SetUp made its keys below the other root, so the last component is new here. Disposition
    // tells of that last component only, whatever happened to those above it.
    EXPECT_EQ(created.OpenPath(reg::kCurrentUser, path, true, reg::kKeyAllAccess), 0u);
    EXPECT_EQ(created.Disposition(), RegistryKey::kCreatedNewKey);
    RegistryKey existing;
    // Same path and same create flag while the first wrapper still holds the key: only the
    // disposition differs.
    EXPECT_EQ(existing.OpenPath(reg::kCurrentUser, path, true, reg::kKeyAllAccess), 0u);
    EXPECT_EQ(existing.Disposition(), RegistryKey::kOpenedExistingKey);
}

TEST_F(RegistryKeyTest, ValuesKeepTheirStoredLayout) {
    RegistryKey key;
    open(key);
    ASSERT_EQ(key.SetDouble(L"Double", -2.5), 0u);
    // Only the first 3 of the 6 characters are stored, so the query below, with room for exactly
    // 3, succeeds and gives "abc".
    ASSERT_EQ(key.SetString(L"Prefix", L"abcdef", 3), 0u);

    double number = 0;
    EXPECT_EQ(key.QueryDouble(L"Double", number), 0u);
    // -2.5 has an exact binary form and is stored as its 8 bytes, so exact equality is right.
    EXPECT_EQ(number, -2.5);
    std::wstring text;
    EXPECT_EQ(key.QueryString(L"Prefix", text, 3), 0u);
    EXPECT_EQ(text, L"abc");

    // Other libraries read these values directly: the low word first, DWORDs little-endian.
    std::uint8_t bytes[8] = {};
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    reg::UniqueKey raw;
    ASSERT_EQ(reg::openKey(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\Test", reg::kKeyRead, raw.out()), 0u);
    // The size goes in as the room in the buffer and comes back as the number of bytes stored, so
    // it is set again before each query.
    size = sizeof bytes;
    ASSERT_EQ(reg::queryValue(raw.get(), L"Words", &type, bytes, &size), 0u);
    EXPECT_EQ(type, reg::kBinary);
    EXPECT_EQ(size, 8u);
    // The words {1, 2} lie as 01 00 00 00 02 00 00 00: the low word starts at byte 0, the high
    // word at byte 4.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 2);
    size = sizeof bytes;
    ASSERT_EQ(reg::queryValue(raw.get(), L"Number", &type, bytes, &size), 0u);
    EXPECT_EQ(type, reg::kDword);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(bytes[0], 7);

    wchar_t name[8];
    std::uint32_t length = 8;
    // Length goes in as the 8 places of the buffer and comes back as 1, the name without its
    // terminator.
    EXPECT_EQ(key.EnumKey(1, name, &length), 0u);
    EXPECT_STREQ(name, L"B");
    EXPECT_EQ(length, 1u);
}

} // namespace
