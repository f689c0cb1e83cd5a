#pragma once

// The settings record of an export plug-in (CPortOutputConfig), the output settings of one port
// (CPortStateAndOutputFormat) and the map of them (CASCIIPortMap), with the settings string in
// which the record is stored: fields each closed by a vertical tab, the first seven being parallel
// lists of per-port items each closed by a tab. Nothing in the string is escaped, so texts holding
// a tab or a vertical tab cannot be stored (unstorableText finds them before they are).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CPortStateAndOutputFormat {
public:
    virtual ~CPortStateAndOutputFormat() = default;

    bool useUSLocale = true;  // format values with US conventions; false: the user's
    std::wstring portOptions; // option string for the port manager ("9600,n,8,1,0")
    std::int32_t portType = 1; // HVXCMN::HVXPortType
    std::wstring recordTemplate;
    std::wstring header;
    std::wstring footer;
};

// Port name to its settings, owned. Names compare exactly. Iteration follows insertion, so a
// settings string read and written again lists its ports in the same order; a name stored again
// keeps its place.
class CASCIIPortMap {
public:
    using Entry = std::pair<std::wstring, std::unique_ptr<CPortStateAndOutputFormat>>;

    CASCIIPortMap() = default;
    CASCIIPortMap(const CASCIIPortMap& other);
    CASCIIPortMap& operator=(const CASCIIPortMap& other);
    CASCIIPortMap(CASCIIPortMap&&) noexcept = default;
    CASCIIPortMap& operator=(CASCIIPortMap&&) noexcept = default;

    CPortStateAndOutputFormat* find(const std::wstring& name) const;
    CPortStateAndOutputFormat& set(const std::wstring& name, std::unique_ptr<CPortStateAndOutputFormat> settings);
    bool remove(const std::wstring& name);
    void clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

// A port entry of a settings string that was not taken: its name as stored and why.
struct RefusedPort {
    std::wstring name;
    enum class Reason { badType, badName } reason;
};

class CPortOutputConfig {
public:
    static constexpr std::uint32_t kDynamicUpdate = 1;
    static constexpr std::uint32_t kStarted = 2;
    static constexpr std::uint32_t kHidePreviousSamples = 4;
    static constexpr double kWindowLimitDays = 3615897.0;

    CPortOutputConfig() = default;
    CPortOutputConfig(const CPortOutputConfig&) = default;
    CPortOutputConfig& operator=(const CPortOutputConfig&) = default;
    virtual ~CPortOutputConfig() = default;

    bool dynamicUpdate() const { return flags & kDynamicUpdate; }
    bool started() const { return flags & kStarted; }
    bool hidePreviousSamples() const { return flags & kHidePreviousSamples; }
    void setFlag(std::uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
    // Sets the window and its validity (invalid beyond the limit either way).
    void setWindow(double days);

    std::wstring ToString() const;
    // Leaves the record as it was when the text holds too few fields. Port entries whose type is no
    // port kind or whose name is empty or holds control characters are skipped and returned.
    std::vector<RefusedPort> FromString(const std::wstring& text);
    // Replaces the ports by those of the seven per-port lists; returns the entries skipped.
    std::vector<RefusedPort> RebuildPortMap(const std::vector<std::wstring>& lists);
    // The first text of the record that the settings string could not hold unchanged ("COM1:
    // record template", "Sample IDs"), or nothing.
    std::optional<std::wstring> unstorableText() const;

    std::uint32_t flags = kDynamicUpdate | kHidePreviousSamples;
    std::wstring instruments;
    std::wstring trays;
    std::wstring technicians;
    std::wstring sampleIds;
    std::wstring start; // "%m/%d/%Y %H:%M:%S"
    std::wstring end;
    double window = 1.0 / 24.0; // days
    bool windowValid = true;
    CASCIIPortMap ports;

protected:
    // A plug-in whose record has more fields: how many it writes, how many a text needs at least,
    // and the extra ones (17 on) written and read.
    virtual std::size_t fieldCount() const { return 16; }
    virtual std::size_t requiredFieldCount() const { return 16; }
    virtual void writeExtraFields(std::wstring&) const {}
    virtual void readExtraFields(const std::vector<std::wstring>&) {}
};

// The port output page's apply: the record's ports become the page's (edit form) in stored form.
// Nothing of the record changes until every port has passed: without a port (unless the settings
// are started), when a port without a record template is not confirmed (continueWithoutTemplate,
// asked unless started), or when a text could not be stored (unstorable receives which).
enum class PortPageApply { accepted, noPort, declined, unstorable };
PortPageApply ApplyPortPage(const CASCIIPortMap& pageMap, CPortOutputConfig& record,
                            const std::function<bool(const std::wstring& port)>& continueWithoutTemplate,
                            std::wstring* unstorable = nullptr);

// Settings texts as the page edits them and as they are stored: "\r" and "\n" escapes against
// real line ends, and in the record template the middle dot against a blank.
std::wstring ToStoredForm(std::wstring text, bool recordTemplate);
std::wstring ToEditForm(std::wstring text, bool recordTemplate, bool started);
// Both forms of every port of the map.
void PortsToStoredForm(CASCIIPortMap& ports);
void PortsToEditForm(CASCIIPortMap& ports, bool started);

// The integer at the start of a settings item: leading blanks and a sign, then digits; 0 without.
long long SettingsInteger(const std::wstring& text);
