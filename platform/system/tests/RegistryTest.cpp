/*
 * Tests the registry through its API and through the two text files behind it, one for the
 * machine's keys and one for the user's. Many tests write values, call resetForTests so that the
 * next access reads the files again, and compare what comes back; others put file bytes in place
 * themselves and check what is read, reported and kept. The later ones add threads and forked
 * children to check locking, batches and crashes. The damage handler and the loaded keys are
 * shared by the process, so the order of reset, file write and handler setup matters.
 */
#include "platform/system/Registry.h"

#include "RegistryTestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::registry;

namespace {

// Takes int so that the tables can mix character and number literals without casts; each is cut to
// its low eight bits.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(std::uint8_t(v));
    return bytes;
}

// Builds the data of a multi-string value: each text with the terminator toRegistryText gives it,
// then one more two-byte zero that ends the list. For "a" and "b" that is 61 00 00 00 62 00 00 00
// 00 00, the bytes the damaged file below spells out in hex.
std::vector<std::uint8_t> multiText(std::initializer_list<std::wstring_view> texts) {
    std::vector<std::uint8_t> bytes;
    for (std::wstring_view text : texts) {
        std::vector<std::uint8_t> one = toRegistryText(text);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Asks for the size with a null buffer first, then fetches the data into a buffer of just that
// size. A value without data gives size 0 and must still succeed in the second call. The type is
// the one the last call wrote.
std::vector<std::uint8_t> rawValue(Key key, std::wstring_view name, std::uint32_t* type) {
    std::uint32_t size = 0;
    EXPECT_EQ(queryValue(key, name, type, nullptr, &size), kSuccess);
    std::vector<std::uint8_t> data(size);
    EXPECT_EQ(queryValue(key, name, type, data.data(), &size), kSuccess);
    return data;
}

// The number of names found so far is the next index, so the walk has no gaps. It stops at the
// first result other than success; if that is not the regular end, the test fails but still gets
// the names found until then.
std::vector<std::wstring> subKeys(Key key) {
    std::vector<std::wstring> names;
    std::wstring name;
    Error e;
    while ((e = enumKey(key, std::uint32_t(names.size()), &name)) == kSuccess)
        names.push_back(name);
    EXPECT_EQ(e, kNoMoreItems);
    return names;
}

// The same walk as in subKeys, over values. A key's default value appears in it with an empty
// name.
std::vector<std::wstring> valueNames(Key key) {
    std::vector<std::wstring> names;
    std::wstring name;
    Error e;
    while ((e = enumValue(key, std::uint32_t(names.size()), &name)) == kSuccess)
        names.push_back(name);
    EXPECT_EQ(e, kNoMoreItems);
    return names;
}

// The size is passed in bytes, not characters, and nothing is added to the data: a text must bring
// its own terminator.
Error setBytes(Key key, std::wstring_view name, std::uint32_t type, const std::vector<std::uint8_t>& data) {
    return setValue(key, name, type, data.data(), std::uint32_t(data.size()));
}

class RegistryTest : public RegistryTestHome {};

// Collects the damage reports while it lives.
class DamageReports {
public:
    // The handler holds this object's address. That is why the class cannot be copied, and why the
    // destructor takes the handler out before the list goes away.
    DamageReports() {
        setDamageHandler([this](const Damage& d) { m_reports.push_back(d); });
    }
    DamageReports(const DamageReports&) = delete;
    DamageReports& operator=(const DamageReports&) = delete;
    ~DamageReports() { setDamageHandler({}); }
    // Gives the live list, not a copy: a reference taken before the registry is used shows the
    // reports that arrive later.
    const std::vector<Damage>& operator*() const { return m_reports; }

private:
    std::vector<Damage> m_reports;
};

// The data is what the registry stores, byte for byte, with the terminators of texts included, so
// that texts, numbers and plain bytes can be compared in one way.
struct StoredValue {
    const wchar_t* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

// The values are picked for what is hard to write as text: quotes and a backslash at the end, line
// breaks, letters outside ASCII, a text of three bytes that cannot be whole UTF-16, a dword of two
// bytes, and a type number without a name here. Data, type and order must all come back unchanged.
TEST_F(RegistryTest, EveryValueKindSurvivesAReloadOfTheFile) {
    // 300 bytes are too many for one line, so the hex text has to be continued. The pattern i * 7
    // starts over past 255: index 36 gives 252, index 37 gives 3.
    std::vector<std::uint8_t> longBinary(300);
    for (std::size_t i = 0; i < longBinary.size(); ++i)
        longBinary[i] = std::uint8_t(i * 7);
    const StoredValue values[] = {
        {L"", kString, toRegistryText(L"default")},
        {L"Quote", kString, toRegistryText(L"say \"hi\" C:\\dir\\")},
        {L"Unicode", kString, toRegistryText(L"Вязкость \u00b0C \U0001F600")},
        {L"Empty", kString, toRegistryText(L"")},
        {L"Lines", kString, toRegistryText(L"one\r\ntwo")},
        {L"Unterminated", kString, bytesOf({'a', 0, 'b'})},
        {L"Expand", kExpandString, toRegistryText(L"%HOME%\\data")},
        {L"Multi", kMultiString, multiText({L"first", L"second"})},
        {L"Count", kDword, bytesOf({10, 0, 0, 0})},
        {L"ShortDword", kDword, bytesOf({1, 2})},
        {L"Bytes", kBinary, longBinary},
        {L"NoBytes", kBinary, {}},
        {L"Qword", 11, bytesOf({1, 2, 3, 4, 5, 6, 7, 8})},
        {L"name with \"quotes\" and \\", kDword, bytesOf({1, 0, 0, 0})},
    };
    {
        UniqueKey key;
        ASSERT_EQ(createKey(kCurrentUser, L"Software\\Test", kKeyAllAccess, key.out()), kSuccess);
        for (const StoredValue& v : values)
            ASSERT_EQ(setBytes(key.get(), v.name, v.type, v.data), kSuccess);
    }
    // The key handle is closed by now; after the reset the values can come only from the file.
    resetForTests();

    UniqueKey key;
    ASSERT_EQ(openKey(kCurrentUser, L"Software\\Test", kKeyRead, key.out()), kSuccess);
    for (const StoredValue& v : values) {
        SCOPED_TRACE(testing::Message() << "value " << testing::PrintToString(std::wstring(v.name)));
        std::uint32_t type = kNone;
        EXPECT_EQ(rawValue(key.get(), v.name, &type), v.data);
        EXPECT_EQ(type, v.type);
    }
    std::vector<std::wstring> expectedNames;
    for (const StoredValue& v : values)
        expectedNames.push_back(v.name);
    EXPECT_EQ(valueNames(key.get()), expectedNames);

    // The file is what a registry editor exports, and only the user's file holds these values.
    const std::string text = readFile(userFile());
    EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n")) << text;
    // After the line that says the file is closed.
    EXPECT_EQ(text.find("\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Test]\n@=\"default\"\n"),
              text.find('\n', text.find('\n') + 1))
        << text;
    // Numbers are written as such, not in byte order: the bytes 0a 00 00 00 become dword:0000000a.
    // The first line of "Bytes" ends after 22 bytes, the last of them 21 * 7 = 147 = 93 hex, and
    // the next line goes on with 22 * 7 = 154 = 9a after two spaces.
    for (const char* line :
         {"\"Quote\"=\"say \\\"hi\\\" C:\\\\dir\\\\\"\n", "\"Count\"=dword:0000000a\n",
          "\"Unicode\"=\"Вязкость °C \xF0\x9F\x98\x80\"\n", "\"Empty\"=\"\"\n",
          "\"Expand\"=hex(2):25,00,48,00,4f,00", "\"NoBytes\"=hex:\n",
          "\"Bytes\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,\\\n"
          "  9a,a1,"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
    // The machine's file need not exist here; if it does, it must not mention the key.
    EXPECT_FALSE(std::filesystem::exists(machineFile()) &&
                 readFile(machineFile()).find("Test") != std::string::npos);
}

// The first spelling of a name is the one that stays: writing VALUE after Value changes the number
// to 2 but neither renames the value nor adds a second one. The Cyrillic key checks that letters
// outside ASCII are matched the same way.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    {
        UniqueKey key;
        ASSERT_EQ(createKey(kLocalMachine, L"SOFTWARE\\MixedCase\\Ключ", kKeyAllAccess, key.out()), kSuccess);
        ASSERT_EQ(writeDword(key.get(), L"", L"Value", 1), kSuccess);
        ASSERT_EQ(writeDword(key.get(), L"", L"VALUE", 2), kSuccess);
        // Starts as true, so that the false expected below must have been written by the call.
        bool created = true;
        UniqueKey again;
        ASSERT_EQ(
            createKey(kLocalMachine, L"software\\MIXEDCASE\\КЛЮЧ", kKeyAllAccess, again.out(), &created),
            kSuccess);
        EXPECT_FALSE(created);
    }
    resetForTests();

    // The path also ends in a backslash, which must not count as one more, empty, key name.
    UniqueKey key;
    ASSERT_EQ(openKey(kLocalMachine, L"software\\mixedcase\\ключ\\", kKeyRead, key.out()), kSuccess);
    EXPECT_EQ(valueNames(key.get()), std::vector<std::wstring>{L"Value"});
    std::uint32_t value = 0;
    EXPECT_EQ(readDword(key.get(), L"", L"vAlUe", &value), kSuccess);
    EXPECT_EQ(value, 2u);

    UniqueKey software;
    ASSERT_EQ(openKey(kLocalMachine, L"Software", kKeyRead, software.out()), kSuccess);
    EXPECT_EQ(subKeys(software.get()), std::vector<std::wstring>{L"MixedCase"});
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
    UniqueKey key;
    ASSERT_EQ(createKey(kCurrentUser, L"Software\\Order", kKeyAllAccess, key.out()), kSuccess);
    for (const wchar_t* name : {L"b", L"a", L"c"}) {
        UniqueKey sub;
        ASSERT_EQ(createKey(key.get(), name, kKeyAllAccess, sub.out()), kSuccess);
    }
    for (const wchar_t* name : {L"z", L"y", L"x"})
        ASSERT_EQ(writeDword(key.get(), L"", name, 0), kSuccess);
    ASSERT_EQ(writeDword(key.get(), L"", L"y", 5), kSuccess); // a new value keeps its place
    // Deleting gives up the place: z, y, x becomes y, x, and the z written next goes to the end,
    // which gives the y, x, z expected below.
    ASSERT_EQ(deleteValue(key.get(), L"z"), kSuccess);
    ASSERT_EQ(writeDword(key.get(), L"", L"z", 0), kSuccess);

    // The handle opened before the reset is used after it, so handles must survive the files being
    // read anew.
    resetForTests();
    EXPECT_EQ(subKeys(key.get()), (std::vector<std::wstring>{L"b", L"a", L"c"}));
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::wstring>{L"y", L"x", L"z"}));
    std::wstring name;
    EXPECT_EQ(enumKey(key.get(), 100, &name), kNoMoreItems);
}

TEST_F(RegistryTest, ErrorCodesAreThoseOfWindows) {
    UniqueKey key;
    ASSERT_EQ(createKey(kCurrentUser, L"Software\\Errors", kKeyAllAccess, key.out()), kSuccess);
    ASSERT_EQ(writeDword(key.get(), L"", L"Number", 7), kSuccess);
    ASSERT_EQ(writeString(key.get(), L"", L"Text", L"seven"), kSuccess);
    // One handle for each kind of refusal. The two doomed ones must be opened before deleteTree
    // runs, since afterwards the keys could no longer be opened by name.
    UniqueKey readOnly, queryOnly, doomed, doomedChild;
    ASSERT_EQ(openKey(kCurrentUser, L"Software\\Errors", kKeyRead | kKeyWow64_32Key, readOnly.out()),
              kSuccess);
    ASSERT_EQ(openKey(kCurrentUser, L"Software\\Errors", kKeyQueryValue, queryOnly.out()), kSuccess);
    ASSERT_EQ(createKey(key.get(), L"Doomed\\Child", kKeyAllAccess, doomedChild.out()), kSuccess);
    ASSERT_EQ(openKey(key.get(), L"Doomed", kKeyAllAccess, doomed.out()), kSuccess);
    ASSERT_EQ(deleteTree(key.get(), L"Doomed"), kSuccess);

    std::uint32_t number = 0, size = 0, type = 0;
    std::wstring name;
    Key unused = nullptr;
    const std::uint32_t one = 1;
    // The call is kept as a function and made in the loop below, so that a failure is shown with
    // its description. The calls run in the order of the table and share the variables above.
    struct Case {
        const char* what;
        std::function<Error()> call;
        Error expected;
    };
    const Case cases[] = {
        {"open a missing key", [&] { return openKey(kCurrentUser, L"Software\\Missing", kKeyRead, &unused); },
         kFileNotFound},
        {"open below a missing key",
         [&] { return openKey(kCurrentUser, L"Nope\\Errors", kKeyRead, &unused); }, kFileNotFound},
        {"query a missing value",
         [&] { return queryValue(key.get(), L"Missing", nullptr, nullptr, nullptr); }, kFileNotFound},
        {"delete a missing value", [&] { return deleteValue(key.get(), L"Missing"); }, kFileNotFound},
        {"delete a missing key", [&] { return deleteTree(key.get(), L"Missing\\Deeper"); }, kFileNotFound},
        {"write through a read-only handle",
         [&] { return setValue(readOnly.get(), L"Number", kDword, &one, sizeof one); }, kAccessDenied},
        {"delete through a read-only handle", [&] { return deleteValue(readOnly.get(), L"Number"); },
         kAccessDenied},
        {"create below a read-only handle",
         [&] { return createKey(readOnly.get(), L"New", kKeyAllAccess, &unused); }, kAccessDenied},
        {"enumerate without the right", [&] { return enumKey(queryOnly.get(), 0, &name); }, kAccessDenied},
        {"null handle", [&] { return queryValue(nullptr, L"Number", nullptr, nullptr, nullptr); },
         kInvalidHandle},
        {"handle never opened",
         [&] { return queryValue(reinterpret_cast<Key>(&name), L"Number", nullptr, nullptr, nullptr); },
         kInvalidHandle},
        {"buffer too small",
         [&] {
             // Set inside the call, because queryValue writes the needed size back through the
             // same variable.
             size = 2;
             return queryValue(key.get(), L"Number", &type, &number, &size);
         },
         kMoreData},
        {"data without a size", [&] { return queryValue(key.get(), L"Number", &type, &number, nullptr); },
         kInvalidParameter},
        {"enumerate past the end", [&] { return enumValue(key.get(), 2, &name); }, kNoMoreItems},
        {"query a deleted key", [&] { return queryValue(doomed.get(), L"", nullptr, nullptr, nullptr); },
         kKeyDeleted},
        {"write a deleted key", [&] { return setValue(doomedChild.get(), L"x", kDword, &one, sizeof one); },
         kKeyDeleted},
        {"enumerate a deleted key", [&] { return enumKey(doomed.get(), 0, &name); }, kKeyDeleted},
        {"create below a deleted key", [&] { return createKey(doomed.get(), L"x", kKeyAllAccess, &unused); },
         kKeyDeleted},
        {"a text read as a number", [&] { return readDword(key.get(), L"", L"Text", &number); },
         kUnsupportedType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
        // A failed open or create must not hand out a handle; unused is shared by the cases, so
        // one that did would show here.
        EXPECT_EQ(unused, nullptr);
    }

    // The failed call still tells the type and the full size. The second query relies on that:
    // size is 4 by then, which is just enough for the number.
    size = 2;
    EXPECT_EQ(queryValue(key.get(), L"Number", &type, &number, &size), kMoreData);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, std::uint32_t(kDword));
    EXPECT_EQ(queryValue(key.get(), L"Number", &type, &number, &size), kSuccess);
    EXPECT_EQ(number, 7u);

    // Closing twice, and closing the predefined roots.
    Key extra = nullptr;
    // An empty path opens the same key once more, as a handle of its own that is closed apart from
    // key.
    ASSERT_EQ(openKey(key.get(), L"", kKeyRead, &extra), kSuccess);
    EXPECT_EQ(closeKey(extra), kSuccess);
    EXPECT_EQ(closeKey(extra), kInvalidHandle);
    // Closing a root succeeds but does not end its use, as the next read through a root shows;
    // that read takes the user's root, while the one closed is the machine's.
    EXPECT_EQ(closeKey(kLocalMachine), kSuccess);
    EXPECT_EQ(readDword(kCurrentUser, L"Software\\Errors", L"Number", &number), kSuccess);
}

TEST_F(RegistryTest, DeleteTreeRemovesSubKeysAndValues) {
    // The keys on the path need not exist: writeDword makes the missing ones, here Tree, Branch
    // and Leaf at once.
    ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Tree\\Branch\\Leaf", L"v", 1), kSuccess);
    ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Tree\\Branch", L"v", 1), kSuccess);
    ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Tree\\Other", L"v", 1), kSuccess);
    // Opened before the deletion and queried after the reset: the handle must still answer that
    // its key was deleted, where opening by name only says that nothing is found.
    UniqueKey leaf;
    ASSERT_EQ(openKey(kCurrentUser, L"Software\\Tree\\Branch\\Leaf", kKeyRead, leaf.out()), kSuccess);

    ASSERT_EQ(deleteTree(kCurrentUser, L"software\\tree\\BRANCH"), kSuccess);
    resetForTests();
    Key unused = nullptr;
    EXPECT_EQ(openKey(kCurrentUser, L"Software\\Tree\\Branch", kKeyRead, &unused), kFileNotFound);
    EXPECT_EQ(queryValue(leaf.get(), L"v", nullptr, nullptr, nullptr), kKeyDeleted);
    UniqueKey tree;
    ASSERT_EQ(openKey(kCurrentUser, L"Software\\Tree", kKeyRead, tree.out()), kSuccess);
    EXPECT_EQ(subKeys(tree.get()), std::vector<std::wstring>{L"Other"});
    EXPECT_EQ(readFile(userFile()).find("Branch"), std::string::npos);
}

// Puts one kind of bad line after another between good ones. The byte order mark, the CR LF line
// ends, the comment and the continued hex line are no damage and must be accepted. In "BadUtf8"
// the byte C3 starts a two-byte character, but 28 cannot continue it.
TEST_F(RegistryTest, UnreadableLinesAreSkippedAndReported) {
    const std::string damaged = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\r\n"
                             "\"Before\"=dword:00000001\r\n"
                             "this line is garbage\r\n"
                             "\"BadEscape\"=\"a\\qb\"\r\n"
                             "\"BadDword\"=dword:xyz\r\n"
                             "\"BadHex\"=hex:01,zz\r\n"
                             "\"BadUtf8\"=\"\xC3\x28\"\r\n"
                             "; a comment\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
                             "  62,00,00,00,00,00\r\n"
                             "\"After\"=\"ok\"\r\n"
                             "\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Broken\xFF]\r\n"
                             "\"Lost\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\Software\\WrongRoot]\r\n"
                             "\"Lost\"=dword:00000001\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Unclosed\r\n"
                             "\"Lost\"=dword:00000001\r\n";
    writeFile(machineFile(), damaged);
    DamageReports collected;
    const std::vector<Damage>& reports = *collected;

    UniqueKey key;
    ASSERT_EQ(openKey(kLocalMachine, L"SOFTWARE\\Good", kKeyRead, key.out()), kSuccess);
    // None of the "Lost" values may show up here: after a header that cannot be used, the lines
    // below it must be dropped and not be added to the key read before.
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::wstring>{L"Before", L"Multi", L"After"}));
    std::uint32_t type = 0;
    EXPECT_EQ(rawValue(key.get(), L"Multi", &type), multiText({L"a", L"b"}));
    EXPECT_EQ(type, std::uint32_t(kMultiString));
    std::wstring text;
    EXPECT_EQ(readString(key.get(), L"", L"After", &text), kSuccess);
    EXPECT_EQ(text, L"ok");

    // Neither the name with the broken byte nor the key of the other root may appear under
    // SOFTWARE.
    UniqueKey software;
    ASSERT_EQ(openKey(kLocalMachine, L"SOFTWARE", kKeyRead, software.out()), kSuccess);
    // A header without its "]" still opens its key.
    EXPECT_EQ(subKeys(software.get()), (std::vector<std::wstring>{L"Good", L"Unclosed"}));

    // The first line that failed is reported, and a write keeps the file's bytes beside it.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, machineFile());
    // Counted from 1, with blank lines included: the version line is 1, the key's header 3,
    // "Before" 4 and the garbage 5. The bad lines after it add no reports of their own.
    EXPECT_EQ(reports[0].line, 5u);
    // The next start finds the same damage: reported again, with the same copy.
    resetForTests();
    EXPECT_EQ(readString(kLocalMachine, L"SOFTWARE\\Good", L"After", &text), kSuccess);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].keptAs, reports[0].keptAs);
    // This write replaces the damaged file, so the bytes compared next can come only from the
    // copy.
    EXPECT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Good", L"Later", 2), kSuccess);
    EXPECT_EQ(readFile(reports[0].keptAs), damaged);
}

// How a file goes bad: cut short by a crash, overwritten with random bytes, one line broken, a section
// header cut, emptied. Each is reported at its first bad line, its bytes are kept beside it, and the
// next change writes what was read; the same damage is reported only once.
TEST_F(RegistryTest, ADamagedFileIsKeptBeforeItIsWrittenOver) {
    const std::string good = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Lab]\n"
                             "\"First\"=dword:00000001\n"
                             "\"Second\"=\"two\"\n\n";
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        std::vector<std::wstring> values; // of Software\Lab that survive
    } cases[] = {
        {"cut short", good.substr(0, good.find("two") + 1), 5, {L"First"}},
        {"random bytes", std::string("\x8f\x02\xff\xfe\x10", 5), 1, {}},
        {"broken line", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lab]\n"
                        "\"First\"=dword:zz\n\"Second\"=\"two\"\n",
         4, {L"Second"}},
        {"header without ]", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lab\n"
                             "\"First\"=dword:00000001\n",
         3, {L"First"}},
        {"empty", "", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetForTests();
        // Removes the copies kept for the case before, so that each case starts with its own
        // damaged file alone. The reset comes first, so that nothing read from the old files is
        // used on.
        std::filesystem::remove_all(m_home / "registry");
        writeFile(userFile(), c.text);
        DamageReports collected;
        const std::vector<Damage>& reports = *collected;

        UniqueKey lab;
        // createKey rather than openKey, because with random bytes or an empty file there is no
        // such key to open. A failure is noted without leaving the test, so that the remaining
        // cases still run.
        if (createKey(kCurrentUser, L"Software\\Lab", kKeyAllAccess, lab.out()) != kSuccess) {
            ADD_FAILURE() << "no key";
            continue;
        }
        EXPECT_EQ(valueNames(lab.get()), c.values);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].line, c.line);
        EXPECT_EQ(readFile(reports[0].keptAs), c.text);
        EXPECT_EQ(writeDword(lab.get(), L"", L"Third", 3), kSuccess);
        // The write must have gone to the file itself; its old bytes were found in the copy just
        // before.
        EXPECT_NE(readFile(userFile()), c.text);

        // Read again from scratch: the file is sound now, and nothing more is reported.
        resetForTests();
        // Made after the reset and before the first read, which is when damage would be found.
        DamageReports again;
        std::uint32_t third = 0;
        EXPECT_EQ(readDword(kCurrentUser, L"Software\\Lab", L"Third", &third), kSuccess);
        EXPECT_TRUE((*again).empty());
    }
}

// A file cut exactly at a line break reads like a whole one with fewer keys; the registry's own files
// say that a closing line ends them, so such a cut is damage too. Files without that (written by
// earlier releases or by hand) are read as they are.
TEST_F(RegistryTest, AClosedFileCutAtALineBreakOrChangedIsDamaged) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"v" + std::to_wstring(i), std::uint32_t(i)), kSuccess);
    const std::string written = readFile(userFile());
    // The last character of the file is a line break, so the search starts one before it and finds
    // the end of the line above; one further is where the last line starts. That must be the
    // closing line.
    ASSERT_EQ(written.rfind("; End: "), written.rfind('\n', written.size() - 2) + 1) << written;
    const std::size_t lines = std::size_t(std::count(written.begin(), written.end(), '\n'));

    // Reads the text as the user's file from a fresh start and gives the line of the first report,
    // or nothing if there is none. The result of readDword is ignored on purpose: a cut may have
    // taken v0 away, and the read is there only to have the file loaded.
    const auto reportedLine = [&](const std::string& text) -> std::optional<std::size_t> {
        resetForTests();
        std::filesystem::remove_all(m_home / "registry");
        writeFile(userFile(), text);
        DamageReports collected;
        std::uint32_t value = 0;
        readDword(kCurrentUser, L"Software\\Lab", L"v0", &value);
        if ((*collected).empty())
            return std::nullopt;
        return (*collected)[0].line;
    };
    EXPECT_EQ(reportedLine(written), std::nullopt);
    // Every cut at a line break, down to the first line alone.
    std::size_t kept = 0;
    for (std::size_t end = written.find('\n'); end + 1 < written.size(); end = written.find('\n', end + 1)) {
        ++kept;
        SCOPED_TRACE(kept);
        EXPECT_EQ(reportedLine(written.substr(0, end + 1)), kept + 1);
    }
    EXPECT_EQ(kept, lines - 1);
    // A changed value that still reads: the closing line no longer matches.
    std::string changed = written;
    // "dword:" has 6 characters and the number 8 digits, so offset 13 is the last digit, and v1
    // becomes 2. The line itself is well formed, so the report names the closing line, the last of
    // the file.
    changed[changed.find("dword:00000001") + 13] = '2';
    EXPECT_EQ(reportedLine(changed), lines);
    // The same keys in a file without the closing marks.
    const std::size_t headerEnd = written.find('\n') + 1;
    // Joins the first line to what follows the second one, which drops the mark that says the file
    // is closed; the erase after it drops the closing line.
    std::string older = written.substr(0, headerEnd) + written.substr(written.find('\n', headerEnd) + 1);
    older.erase(older.rfind("; End: "));
    EXPECT_EQ(reportedLine(older), std::nullopt);
}

// The name decides what is removed, as the files all get the same cut text. The two that go end in
// six letters and digits, as the names of temporary files do; kept copies, the lock file and a
// stranger's notes must stay.
TEST_F(RegistryTest, TemporaryFilesOfAKilledWriteAreRemovedAtTheStart) {
    writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"v", 1);
    const std::filesystem::path folder = machineFile().parent_path();
    const struct {
        const char* name;
        bool stays;
    } files[] = {{"machine.reg.Ab12Cd", false}, {"user.reg.x9Y8z7", false}, {"machine.reg.damaged-1", true},
                 {"machine.reg.notes", true}, {"machine.reg.lock", true}};
    for (const auto& f : files)
        writeFile(folder / f.name, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFT");
    // The leftovers are cleared when the registry starts, so it has to start again. The read below
    // asks for a machine key only, yet the user's leftover must go as well.
    resetForTests();
    std::uint32_t v = 0;
    EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab", L"v", &v), kSuccess);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(std::filesystem::exists(folder / f.name), f.stays);
    }
}

TEST_F(RegistryTest, AFileThatCannotBeReadGivesCantRead) {
    // Reading a folder as a file fails even for the superuser, whom permission bits would not
    // stop. The write must fail with the same code instead of replacing what could not be read.
    // The machine's file is not affected.
    std::filesystem::create_directories(userFile()); // a folder where the file should be
    std::uint32_t value = 0;
    EXPECT_EQ(readDword(kCurrentUser, L"Software", L"v", &value), kCantRead);
    EXPECT_EQ(writeDword(kCurrentUser, L"Software", L"v", 1), kCantRead);
    EXPECT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Fine", L"v", 1), kSuccess);
}

// Three writers, a child process, a thread and the parent itself, store 40 values each in one key.
// If one wrote back a file it had read before another's change, that change would be missing from
// the 120 expected at the end.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kCount = 40;
    UniqueKey shared;
    ASSERT_EQ(createKey(kCurrentUser, L"Software\\Shared", kKeyAllAccess, shared.out()), kSuccess);
    auto writeMany = [](const std::wstring& prefix) {
        for (int i = 0; i < kCount; ++i) {
            if (writeDword(kCurrentUser, L"Software\\Shared", prefix + std::to_wstring(i),
                           std::uint32_t(i)) != kSuccess)
                return false;
        }
        return true;
    };

    // The pipe holds the child back until the parent is about to write too, so that their writes
    // overlap. The fork comes before the thread is started, because a child gets only the thread
    // that called fork.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child closes its copy of the write end first. Should the parent end before it sends
        // the byte, read then returns 0 and the child exits with 1 instead of waiting for ever.
        char go;
        ::close(start[1]);
        bool ok = ::read(start[0], &go, 1) == 1 && writeMany(L"child");
        ::_exit(ok ? 0 : 1);
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ::close(start[1]);
    bool threadOk = false;
    std::thread thread([&] { threadOk = writeMany(L"thread"); });
    EXPECT_TRUE(writeMany(L"parent"));
    // threadOk is written by the thread without a lock, so it may be read only after the join.
    thread.join();
    EXPECT_TRUE(threadOk);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The handle opened before the other process wrote sees its values.
    for (const wchar_t* prefix : {L"child", L"parent", L"thread"}) {
        for (int i = 0; i < kCount; ++i) {
            // 999 is outside the numbers written, 0 to 39, so a value that was not filled in
            // cannot pass by chance.
            std::uint32_t value = 999;
            std::uint32_t size = sizeof value;
            EXPECT_EQ(queryValue(shared.get(), prefix + std::to_wstring(i), nullptr, &value, &size), kSuccess)
                << testing::PrintToString(prefix + std::to_wstring(i));
            EXPECT_EQ(value, std::uint32_t(i));
        }
    }
    EXPECT_EQ(valueNames(shared.get()).size(), std::size_t(3 * kCount));
}

// Runs body in a child process and returns whether it succeeded.
bool inChildProcess(const std::function<bool()>& body) {
    pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RegistryTest, ChangesByAnotherProcessAreSeenByTheNextRead) {
    UniqueKey lab;
    ASSERT_EQ(createKey(kLocalMachine, L"SOFTWARE\\Lab", kKeyAllAccess, lab.out()), kSuccess);
    ASSERT_EQ(writeDword(lab.get(), L"", L"Round", 0), kSuccess);
    for (std::uint32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::uint32_t value = 999;
        // This read gives the process a current view of the file before the child changes it, so
        // the reads after the child must notice that the view is out of date.
        ASSERT_EQ(readDword(lab.get(), L"", L"Round", &value), kSuccess);
        ASSERT_EQ(value, round - 1);
        ASSERT_TRUE(inChildProcess([&] {
            return writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Round", round) == kSuccess &&
                   writeDword(kLocalMachine, L"SOFTWARE\\Lab\\Made" + std::to_wstring(round), L"v", 1) == kSuccess;
        }));
        EXPECT_EQ(readDword(lab.get(), L"", L"Round", &value), kSuccess);
        EXPECT_EQ(value, round);
        // Each round's child adds one key, Made1 to Made3, so the count of sub keys equals the
        // round.
        EXPECT_EQ(subKeys(lab.get()).size(), std::size_t(round));
    }
    // A key deleted by the other process is gone for this one's handle at once.
    UniqueKey made;
    ASSERT_EQ(openKey(lab.get(), L"Made1", kKeyRead, made.out()), kSuccess);
    ASSERT_TRUE(inChildProcess([] { return deleteTree(kLocalMachine, L"SOFTWARE\\Lab\\Made1") == kSuccess; }));
    EXPECT_EQ(queryValue(made.get(), L"v", nullptr, nullptr, nullptr), kKeyDeleted);
}

// A file changed by other means than this registry (an editor, a copy) is read again too, and a
// damaged one is kept and reported as at the start.
TEST_F(RegistryTest, AFileEditedByHandIsReadAgainAndItsDamageReported) {
    ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"First", 1), kSuccess);
    std::uint32_t value = 0;
    // The file has been read once before it is replaced, so the test covers a later change and not
    // the first load.
    ASSERT_EQ(readDword(kCurrentUser, L"Software\\Lab", L"First", &value), kSuccess);
    DamageReports collected;
    const std::string edited = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lab]\n"
                               "\"First\"=dword:00000002\n\"Cut\"=dword:0";
    writeFile(userFile(), edited);

    // A change made past the registry may be noticed with a delay, so the read is repeated until
    // it gives 2. The limit only keeps a failing test from running for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((readDword(kCurrentUser, L"Software\\Lab", L"First", &value) != kSuccess || value != 2) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(value, 2u);
    ASSERT_EQ((*collected).size(), 1u);
    EXPECT_EQ((*collected)[0].line, 5u);
    EXPECT_EQ(readFile((*collected)[0].keptAs), edited);
    // This write replaces the edited file; the copy has to keep its bytes all the same.
    EXPECT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"Second", 2), kSuccess);
    EXPECT_EQ(readFile((*collected)[0].keptAs), edited);
}

// The lock file's counter, which every store raises by one.
std::uint64_t storeCount(const std::filesystem::path& file) {
    std::ifstream in(file.string() + ".lock", std::ios::binary);
    std::uint8_t bytes[8] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::uint64_t count = 0;
    for (int i = 7; i >= 0; --i)
        count = (count << 8) | bytes[i];
    return count;
}

// Commit is not called on the outer batch, so its destructor has to do the storing. The counters
// in the lock files show how often that happened.
TEST_F(RegistryTest, ABatchStoresItsChangesOnceAtItsEnd) {
    ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", 1), kSuccess);
    const std::string earlier = readFile(machineFile());
    const std::uint64_t machineStores = storeCount(machineFile());
    {
        Batch batch;
        // i % 6 spreads the 60 values over Key0 to Key5, ten in each. Key4 gets V4, V10 and so on
        // to V58, the one read back below; Key5 gets V5 to V59 and is deleted within the same
        // batch.
        for (std::uint32_t i = 0; i < 60; ++i)
            ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab\\Key" + std::to_wstring(i % 6),
                                 L"V" + std::to_wstring(i), i),
                      kSuccess);
        ASSERT_EQ(deleteTree(kLocalMachine, L"SOFTWARE\\Lab\\Key5"), kSuccess);
        {
            Batch inner; // joins the outer one: its commit and end store nothing
            ASSERT_EQ(writeString(kCurrentUser, L"Software\\Lab", L"Name", L"Viscometer"), kSuccess);
            EXPECT_EQ(inner.commit(), kSuccess);
        }
        // This process sees the changes; the files (what other processes read) are as they were.
        std::uint32_t value = 0;
        EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab\\Key4", L"V58", &value), kSuccess);
        EXPECT_EQ(value, 58u);
        EXPECT_EQ(readFile(machineFile()), earlier);
        EXPECT_FALSE(std::filesystem::exists(userFile()));
        EXPECT_EQ(storeCount(machineFile()), machineStores);
    }
    // The 60 writes and the deletion together raise the machine's counter by one. The user's file
    // did not exist before, so its counter goes from 0 to 1.
    EXPECT_EQ(storeCount(machineFile()), machineStores + 1);
    EXPECT_EQ(storeCount(userFile()), 1u);

    resetForTests(); // what the files hold
    for (std::uint32_t i = 0; i < 60; ++i) {
        std::uint32_t value = 999;
        // The values of Key5 must be missing from the file too, not just from memory.
        const Error expected = i % 6 == 5 ? kFileNotFound : kSuccess;
        EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab\\Key" + std::to_wstring(i % 6), L"V" + std::to_wstring(i),
                            &value),
                  expected)
            << i;
        if (expected == kSuccess) {
            EXPECT_EQ(value, i);
        }
    }
    std::uint32_t before = 0;
    EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", &before), kSuccess);
    EXPECT_EQ(before, 1u);
    std::wstring name;
    EXPECT_EQ(readString(kCurrentUser, L"Software\\Lab", L"Name", &name), kSuccess);
    EXPECT_EQ(name, L"Viscometer");
}

// Another thread's change waits for the batch's end and is stored after it: nothing is lost.
TEST_F(RegistryTest, AnotherThreadsChangeDuringABatchIsStoredAfterIt) {
    // Starts as an error, so that success can come only from the thread's own write.
    Error threadResult = kInvalidParameter;
    {
        Batch batch;
        ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Batch", 1), kSuccess);
        std::thread other([&] { threadResult = writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Thread", 2); });
        ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Batch2", 3), kSuccess);
        // The order matters: commit lets the waiting thread go on while the batch object still
        // exists. Joining before it could wait for ever, the thread for the batch and the batch
        // for the thread.
        EXPECT_EQ(batch.commit(), kSuccess);
        other.join();
    }
    EXPECT_EQ(threadResult, kSuccess);
    resetForTests();
    for (const wchar_t* name : {L"Batch", L"Thread", L"Batch2"}) {
        std::uint32_t value = 0;
        EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab", name, &value), kSuccess) << testing::PrintToString(name);
    }
}

// The damage handler may wait for other threads, whose changes wait for the batch: it is called after.
TEST_F(RegistryTest, DamageFoundInABatchIsReportedAtItsEnd) {
    ASSERT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"First", 1), kSuccess);
    DamageReports collected;
    // The damage is put in place after the handler is set and before the batch begins, so the
    // write inside the batch is the first access that can find it.
    writeFile(userFile(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lab]\n\"Cut\"=dword:0");
    {
        Batch batch;
        EXPECT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"Second", 2), kSuccess);
        EXPECT_TRUE((*collected).empty());
    }
    ASSERT_EQ((*collected).size(), 1u);
    EXPECT_EQ((*collected)[0].line, 4u);
}

// A process that dies in a batch (its end never reached) leaves the files as they were before it.
TEST_F(RegistryTest, ACrashInABatchLeavesTheEarlierFileWhole) {
    ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", 1), kSuccess);
    const std::string earlier = readFile(machineFile());
    // Differs from 0 and from the 1 used for a failed write, so the parent knows that the child
    // really got through its writes before it ended.
    constexpr int kDiedInBatch = 3;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both files are changed in the batch. The child then leaves with _exit, which runs no
        // destructors, so the batch's end is not reached, much as in a crash.
        Batch batch;
        bool written = writeDword(kCurrentUser, L"Software\\Lab", L"V", 1) == kSuccess;
        for (std::uint32_t i = 0; i < 20; ++i)
            written = written && writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"V" + std::to_wstring(i), i) == kSuccess;
        ::_exit(written ? kDiedInBatch : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kDiedInBatch);

    EXPECT_EQ(readFile(machineFile()), earlier);
    EXPECT_FALSE(std::filesystem::exists(userFile()));
    DamageReports collected;
    // This process has its own view of the keys from before the fork; the reset makes it judge by
    // the files the child left behind.
    resetForTests();
    std::uint32_t value = 0;
    EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", &value), kSuccess);
    EXPECT_EQ(readDword(kLocalMachine, L"SOFTWARE\\Lab", L"V0", &value), kFileNotFound);
    EXPECT_TRUE((*collected).empty());
    // The dead process's locks are gone with it.
    EXPECT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"After", 1), kSuccess);
    EXPECT_EQ(writeDword(kCurrentUser, L"Software\\Lab", L"After", 1), kSuccess);
}

// A batch whose store fails says so, and this process no longer sees the changes the file lacks.
TEST_F(RegistryTest, ABatchThatCannotStoreReportsItAndDropsItsChanges) {
    ASSERT_EQ(writeDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", 1), kSuccess);
    const std::string earlier = readFile(machineFile());
    // In a process of its own: files larger than the limit cannot be written, even by root.
    EXPECT_TRUE(inChildProcess([&] {
        // Going over the file size limit raises SIGXFSZ, which would end the process. With the
        // signal ignored, the write itself fails and the registry can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        Batch batch;
        // Written as hex text, a byte takes at least two characters, so the 32768 bytes need far
        // more than the 1024 the limit adds to the present file size.
        const std::vector<std::uint8_t> large(32768, 0x5A);
        if (setBytes(kLocalMachine, L"Large", kBinary, large) != kSuccess)
            return false;
        // Set only after the value was accepted: within the batch it has not gone to the file yet,
        // so the failure must come from commit.
        const rlimit limit{::rlim_t(earlier.size() + 1024), ::rlim_t(earlier.size() + 1024)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || batch.commit() != kCantWrite)
            return false;
        // After the failed commit the process has to agree with the file again: the large value is
        // gone, while the one stored earlier is still read.
        std::uint32_t value = 0;
        return queryValue(kLocalMachine, L"Large", nullptr, nullptr, nullptr) == kFileNotFound &&
               readDword(kLocalMachine, L"SOFTWARE\\Lab", L"Before", &value) == kSuccess && value == 1;
    }));
    EXPECT_EQ(readFile(machineFile()), earlier);
}

} // namespace
