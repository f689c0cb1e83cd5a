/*
 * Keeps the output settings of the ports and converts them between the page's edit form, the
 * stored form and one text that holds the whole configuration. ToString writes the ports as
 * parallel lists, one per property, followed by the single fields; FromString splits that text
 * again and RebuildPortMap reads the lists in step. The separators are not escaped, so texts must
 * pass unstorableText before they are written. ApplyPortPage does this on a copy and replaces the
 * record's ports only when everything is accepted.
 */
#include "plugins/framework/PortOutputConfig.h"

#include "hvxports/HVXPortType.h"
#include "platform/system/Format.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <locale>

namespace {

// Both characters end an item rather than separate two, so empty items survive: the names of two
// ports are stored as "A\tB\t\v", and a configuration without ports has just the field end there.
constexpr wchar_t kFieldEnd = L'\v';
constexpr wchar_t kItemEnd = L'\t';
// The list numbers used in ToString and RebuildPortMap must agree, and the lists are the first
// fields of the text.
constexpr std::size_t kPortLists = 7;
constexpr wchar_t kMiddleDot = L'\u00B7';

void replaceAll(std::wstring& text, std::wstring_view what, std::wstring_view with) {
    // The search goes on behind the inserted text, so a replacement is never replaced again. The
    // text searched for must not be empty, as it would match everywhere.
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool breaksItems(const std::wstring& text) {
    return text.find_first_of(L"\t\v") != std::wstring::npos;
}

bool isUsableName(const std::wstring& name) {
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// The text before the next item end, taken off the list; nothing when the list holds no further end.
std::optional<std::wstring> takeItem(std::wstring& list) {
    const std::size_t end = list.find(kItemEnd);
    if (end == std::wstring::npos)
        return std::nullopt;
    // An empty item is returned as an empty string, unlike the end of the list: "a\t\tb" gives
    // "a", then "", then nothing, and "b" is never taken.
    std::wstring item = list.substr(0, end);
    list.erase(0, end + 1);
    return item;
}

} // namespace

CASCIIPortMap::CASCIIPortMap(const CASCIIPortMap& other) {
    *this = other;
}

CASCIIPortMap& CASCIIPortMap::operator=(const CASCIIPortMap& other) {
    if (this == &other)
        return *this;
    // The map owns its settings, so each is cloned. The copy is built aside and moved in at the
    // end; if an allocation throws, this map is unchanged.
    std::vector<Entry> copy;
    copy.reserve(other.m_entries.size());
    for (const auto& [name, settings] : other.m_entries)
        copy.emplace_back(name, std::make_unique<CPortStateAndOutputFormat>(*settings));
    m_entries = std::move(copy);
    return *this;
}

// The pointer stays with the map and is valid until that port is replaced or removed or the map is
// assigned to. Adding other ports does not move the settings.
CPortStateAndOutputFormat* CASCIIPortMap::find(const std::wstring& name) const {
    for (const auto& [key, settings] : m_entries) {
        if (key == name)
            return settings.get();
    }
    return nullptr;
}

CPortStateAndOutputFormat& CASCIIPortMap::set(const std::wstring& name,
                                              std::unique_ptr<CPortStateAndOutputFormat> settings) {
    for (auto& [key, existing] : m_entries) {
        if (key == name) {
            // The port keeps its place in the order, but its old settings are destroyed, along
            // with what earlier pointers from find referred to. The new settings must not be null,
            // since they are dereferenced at once.
            existing = std::move(settings);
            return *existing;
        }
    }
    m_entries.emplace_back(name, std::move(settings));
    return *m_entries.back().second;
}

bool CASCIIPortMap::remove(const std::wstring& name) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == name) {
            m_entries.erase(it);
            // Erasing invalidates the iterator, so the loop must end here; set never adds a name
            // twice, so there is no second entry to look for.
            return true;
        }
    }
    return false;
}

void CPortOutputConfig::setWindow(double days) {
    // The value is kept even when it is out of range; windowValid is what tells whether it can be
    // used. Negative windows count by their size, and infinities and NaN are invalid.
    window = days;
    windowValid = std::isfinite(days) && std::fabs(days) <= kWindowLimitDays;
}

std::wstring CPortOutputConfig::ToString() const {
    std::wstring lists[kPortLists];
    // Each port adds exactly one item to each list, empty or not. Item n of all lists therefore
    // belongs to port n, which RebuildPortMap relies on.
    for (const auto& [name, port] : ports) {
        lists[0] += (port->useUSLocale ? L"1" : L"0");
        lists[1] += name;
        lists[2] += port->portOptions;
        lists[3] += std::to_wstring(port->portType);
        lists[4] += port->header;
        lists[5] += port->recordTemplate;
        lists[6] += port->footer;
        for (std::wstring& list : lists)
            list += kItemEnd;
    }
    std::wstring text;
    for (const std::wstring& list : lists)
        text += list + kFieldEnd;
    // FromString reads these by position, as fields 7 to 12, so the order must not change.
    for (const std::wstring* field : {&instruments, &trays, &technicians, &sampleIds, &start, &end})
        text += *field + kFieldEnd;
    // Stored texts are in the classic form whatever the user's settings.
    text += platform::format::formatW(std::locale::classic(), L"%.15f", window) + kFieldEnd;
    text += std::wstring(dynamicUpdate() ? L"1" : L"0") + kFieldEnd;
    text += std::wstring(hidePreviousSamples() ? L"1" : L"0") + kFieldEnd;
    // Extra fields come after the sixteen fixed ones, so they begin at index 16.
    writeExtraFields(text);
    return text;
}

std::vector<RefusedPort> CPortOutputConfig::FromString(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    for (std::size_t end = text.find(kFieldEnd); end != std::wstring::npos && fields.size() < fieldCount();
         end = text.find(kFieldEnd, from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    // Nothing has been changed yet, so a text that is too short leaves the configuration as it
    // was; the result is then the same empty list as after a reading without refusals. The
    // required count must be at least 16, as the fields up to index 15 are read below.
    if (fields.size() < requiredFieldCount())
        return {};

    std::vector<RefusedPort> refused = RebuildPortMap({fields.begin(), fields.begin() + kPortLists});
    instruments = fields[7];
    trays = fields[8];
    technicians = fields[9];
    sampleIds = fields[10];
    start = fields[11];
    end = fields[12];
    wchar_t* stop = nullptr;
    const double days = std::wcstod(fields[13].c_str(), &stop);
    // When wcstod finds no number it leaves stop at the start of the text, and the window becomes
    // 0.
    setWindow(stop == fields[13].c_str() ? 0.0 : days);
    // Only the lowest bit counts: "1" sets the flag, "0" and "2" clear it.
    setFlag(kDynamicUpdate, SettingsInteger(fields[14]) & 1);
    setFlag(kHidePreviousSamples, SettingsInteger(fields[15]) & 1);
    readExtraFields(fields);
    return refused;
}

std::vector<RefusedPort> CPortOutputConfig::RebuildPortMap(const std::vector<std::wstring>& lists) {
    ports.clear();
    std::vector<RefusedPort> refused;
    std::vector<std::wstring> rest(lists);
    // Missing lists are added as empty ones, and one empty list is enough to end the loop below
    // without any port.
    rest.resize(kPortLists);
    while (true) {
        std::optional<std::wstring> items[kPortLists];
        for (std::size_t i = 0; i < kPortLists; ++i) {
            // One item is taken from each list before anything is checked, so a refused port does
            // not shift the ones after it. The shortest list decides how many ports are read.
            items[i] = takeItem(rest[i]);
            if (!items[i])
                return refused;
        }
        const std::wstring& name = *items[1];
        const long long type = SettingsInteger(*items[3]);
        // The range is tested on the whole number first, so only 1 to 5 is ever cast to the port
        // type.
        if (type < 1 || type > 5 || !HVXCMN::isKnownPortType(HVXCMN::HVXPortType(type))) {
            refused.push_back({name, RefusedPort::Reason::badType});
            continue;
        }
        if (!isUsableName(name)) {
            refused.push_back({name, RefusedPort::Reason::badName});
            continue;
        }
        auto port = std::make_unique<CPortStateAndOutputFormat>();
        port->useUSLocale = SettingsInteger(*items[0]) != 0;
        port->portOptions = *items[2];
        port->portType = std::int32_t(type);
        port->header = *items[4];
        port->recordTemplate = *items[5];
        port->footer = *items[6];
        // A name that occurs twice keeps its first position with the settings of its last
        // occurrence, and is not reported as refused.
        ports.set(name, std::move(port));
    }
}

// Stops at the first text that would break the stored form and names it, as in "COM1: header".
std::optional<std::wstring> CPortOutputConfig::unstorableText() const {
    for (const auto& [name, port] : ports) {
        const std::pair<const std::wstring*, const wchar_t*> texts[] = {
            {&name, L"name"},          {&port->portOptions, L"options"}, {&port->header, L"header"},
            {&port->recordTemplate, L"record template"}, {&port->footer, L"footer"}};
        for (const auto& [text, what] : texts) {
            if (breaksItems(*text))
                return name + L": " + what;
        }
    }
    const std::pair<const std::wstring*, const wchar_t*> fields[] = {
        {&instruments, L"Instruments"}, {&trays, L"Tubes"}, {&technicians, L"Technicians"},
        {&sampleIds, L"Sample IDs"},    {&start, L"Start"}, {&end, L"End"}};
    for (const auto& [text, what] : fields) {
        // These fields are not split into items by FromString, so a tab does no harm to the
        // layout; only the field end would.
        if (text->find(kFieldEnd) != std::wstring::npos)
            return std::wstring(what);
    }
    return std::nullopt;
}

// Typed escapes become real characters: a backslash followed by r turns into one carriage return.
// Middle dots become blanks in record templates alone; in a header or footer they stay.
std::wstring ToStoredForm(std::wstring text, bool recordTemplate) {
    replaceAll(text, L"\\r", L"\r");
    replaceAll(text, L"\\n", L"\n");
    if (recordTemplate)
        replaceAll(text, std::wstring(1, kMiddleDot), L" ");
    return text;
}

std::wstring ToEditForm(std::wstring text, bool recordTemplate, bool started) {
    replaceAll(text, L"\r", L"\\r");
    replaceAll(text, L"\n", L"\\n");
    // Blanks are shown as dots only while output is started, but ToStoredForm turns dots back in
    // either case, so it needs no such flag.
    if (recordTemplate && started)
        replaceAll(text, L" ", std::wstring(1, kMiddleDot));
    return text;
}

void PortsToStoredForm(CASCIIPortMap& ports) {
    for (const auto& [name, port] : ports) {
        port->header = ToStoredForm(port->header, false);
        port->recordTemplate = ToStoredForm(port->recordTemplate, true);
        port->footer = ToStoredForm(port->footer, false);
    }
}

void PortsToEditForm(CASCIIPortMap& ports, bool started) {
    for (const auto& [name, port] : ports) {
        port->header = ToEditForm(port->header, false, false);
        port->recordTemplate = ToEditForm(port->recordTemplate, true, started);
        port->footer = ToEditForm(port->footer, false, false);
    }
}

// Never fails: blanks and a sign are skipped, reading ends at the first character that is no
// digit, and a text without digits gives 0. " -12ab" gives -12.
long long SettingsInteger(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (value > 100000000000LL)
            break; // far beyond any setting; stops before overflow
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

PortPageApply ApplyPortPage(const CASCIIPortMap& pageMap, CPortOutputConfig& record,
                            const std::function<bool(const std::wstring& port)>& continueWithoutTemplate,
                            std::wstring* unstorable) {
    const bool started = record.started();
    // An empty page is refused only while output is not started; once it is, the record may lose
    // all its ports.
    if (pageMap.empty() && !started)
        return PortPageApply::noPort;
    CPortOutputConfig candidate;
    // A deep copy, so the conversion below leaves the page's own texts in edit form, and an early
    // return leaves the record untouched.
    candidate.ports = pageMap;
    for (const auto& [name, port] : candidate.ports) {
        // The question is asked only for a port with an empty template while output is not
        // started; the first refusal ends the whole apply.
        if (port->recordTemplate.empty() && !started && !continueWithoutTemplate(name))
            return PortPageApply::declined;
    }
    // Converted before the check, so that unstorableText sees the texts exactly as they would be
    // stored.
    PortsToStoredForm(candidate.ports);
    if (std::optional<std::wstring> bad = candidate.unstorableText()) {
        if (unstorable)
            *unstorable = *bad;
        return PortPageApply::unstorable;
    }
    record.ports = std::move(candidate.ports);
    return PortPageApply::accepted;
}
