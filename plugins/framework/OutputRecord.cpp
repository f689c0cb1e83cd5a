/*
 * Turns a user's template into an ordered list of text, raw byte and pause segments, and hands
 * such a list to a port. ExpandTemplate cuts the template at its brackets and expandToken resolves
 * each token; field values go through FormatFieldValue, which lets IsAcceptedFormat check the
 * user's format before a formatter sees it. SendRecord then joins what lies between two pauses
 * into one text of bytes and times the pauses. StopEvent connects the two sides of a sending: one
 * thread sets it, and the sender polls it between segments and sleeps on it during pauses.
 */
#include "plugins/framework/OutputRecord.h"

#include "hvxports/IPortTalker.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cwctype>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>

namespace {

std::wstring trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const std::size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// The decimal integer at the start of the text; nothing without digits. Stops growing at a bound
// far beyond anything a token may ask for, so no text overflows it.
std::optional<long long> leadingInteger(const std::wstring& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        return std::nullopt;
    long long value = 0;
    // Digits past the bound are still consumed but no longer counted, so the result stays below
    // 10^13 however long the text is.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value < 1000000000000LL ? value * 10 + (text[i] - L'0') : value;
    return negative ? -value : value;
}

// Takes the first name the system knows, since std::locale throws for one it lacks. The choice is
// made once, at the first call, and the same object is returned from then on.
const std::locale& usLocale() {
    static const std::locale locale = [] {
        for (const char* name : {"en_US.UTF-8", "en_US.utf8", "en_US"}) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
            }
        }
        return std::locale::classic(); // its numbers and "%x" are the US ones
    }();
    return locale;
}

// Built once at the first call, so a later change of the environment is not picked up. If the
// locale cannot be constructed, times are written in the classic one.
const std::locale& userTimeLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

bool suits(wchar_t conversion, FieldKind kind) {
    switch (kind) {
    case FieldKind::text:
        return conversion == L's';
    case FieldKind::integer:
        return conversion == L'd' || conversion == L'i';
    case FieldKind::real:
        return std::wstring_view(L"eEfFgG").find(conversion) != std::wstring_view::npos;
    // Times have no printf conversion; IsAcceptedFormat sends them to isAcceptedTimeFormat before
    // it gets here.
    case FieldKind::time:
        return false;
    }
    return false;
}

// Digits at i, at most the limit; false when there are more than three or the value is too big.
bool boundedNumber(const std::wstring& format, std::size_t& i, int limit) {
    int value = 0;
    int digits = 0;
    for (; i < format.size() && format[i] >= L'0' && format[i] <= L'9'; ++i) {
        // Three digits keep the value at 999 or less, so it cannot overflow. No digits at all
        // count as 0 and pass, which is why "%d" and "%.f" are accepted, while a precision of
        // ".0005" fails on its fourth digit.
        if (++digits > 3)
            return false;
        value = value * 10 + (format[i] - L'0');
    }
    return value <= limit;
}

bool isAcceptedTimeFormat(const std::wstring& format) {
    constexpr std::wstring_view allowed = L"aAbBcdHIjmMpSUwWxXyYZ%";
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%')
            continue;
        // A percent sign needs an allowed letter after it, so "%H:%M" passes and "%H%" fails at
        // its end. The modifiers E and O are not in the set, so "%Ey" is refused too. A format
        // without any conversion, even an empty one, passes.
        if (++i >= format.size() || allowed.find(format[i]) == std::wstring_view::npos)
            return false;
    }
    return true;
}

// The cases follow the order of the alternatives in FieldValue; a type added or moved there must
// be matched here.
FieldKind kindOf(const FieldValue& value) {
    switch (value.index()) {
    case 0:
        return FieldKind::text;
    case 1:
        return FieldKind::integer;
    case 2:
        return FieldKind::real;
    default:
        return FieldKind::time;
    }
}

// A text conversion without a width whose precision is 0 ("%-0.0s", what a text field button writes
// for the width 0) prints the whole text: the precision goes. A width cuts the text as it pads it.
std::wstring wholeTextWithoutWidth(std::wstring format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool width = false;
        // A zero in this run is only a flag or a later digit; a digit from 1 to 9 is what proves a
        // width. "%10.0s" has one and stays as it is.
        for (; j < format.size() && std::wstring_view(L"-+ #0123456789").find(format[j]) != std::wstring_view::npos;
             ++j)
            width = width || (format[j] >= L'1' && format[j] <= L'9');
        if (width || j >= format.size() || format[j] != L'.')
            return format;
        std::size_t k = j + 1;
        while (k < format.size() && format[k] == L'0')
            ++k;
        // In "%-0.0s" j is 3, at the point, and k is 5, at the s; erasing two characters leaves
        // "%-0s". "%.s" becomes "%s" the same way, and "%.3s" keeps its precision because k stops
        // at the 3.
        if (k < format.size() && format[k] == L's')
            format.erase(j, k - j);
        return format;
    }
    return format;
}

std::optional<std::wstring> formatTime(const OleDateTime& value, const std::wstring& format, const std::locale& locale) {
    const std::optional<boost::posix_time::ptime> time = value.toPtime();
    if (!time)
        return std::nullopt;
    const std::tm broken = boost::posix_time::to_tm(*time);
    std::wostringstream out;
    out.imbue(locale);
    // The facet of the given locale does the formatting, so the global locale plays no part. An
    // unknown conversion would be undefined here, which is why the format must have passed
    // isAcceptedTimeFormat.
    std::use_facet<std::time_put<wchar_t>>(locale).put(std::ostreambuf_iterator<wchar_t>(out), out, L' ', &broken,
                                                         format.data(), format.data() + format.size());
    return out.str();
}

// Returns the text for the caller to append. Raw bytes and pauses cannot be told apart from text
// in a string, so they are appended to out here and the result is empty. ASCII and DELAY are
// tested first, so a field with one of these tags is never asked for.
std::wstring expandToken(const std::wstring& token, TemplateFields& fields, bool useUSLocale, OutputRecord& out) {
    const std::size_t comma = token.find(L',');
    if (comma == std::wstring::npos)
        return {};
    const std::wstring tag = upper(trimmed(token.substr(0, comma)));
    // Only the first comma divides the token, so the format may hold commas itself: "[TAG,%d, %Y]"
    // gives the format "%d, %Y".
    const std::wstring format = trimmed(token.substr(comma + 1));
    if (tag == L"ASCII") {
        const long long code = leadingInteger(format).value_or(0);
        // No number and the number 0 look alike here: "[ASCII,abc]" gives "abc" and "[ASCII,0]"
        // gives "0".
        if (code == 0)
            return format;
        // The raw byte dialog makes this token: a byte code stays that byte on the port.
        if (code > 0 && code <= 0xFF) {
            out.appendRaw(std::wstring(1, wchar_t(code)));
            return {};
        }
        // Codes above 255 become ordinary text and reach the port as UTF-8: 8364, the euro sign,
        // goes out as the three bytes E2 82 AC. Negative codes and codes above 65535 give nothing.
        return code > 0 && code <= 0xFFFF ? std::wstring(1, wchar_t(code)) : std::wstring();
    }
    if (tag == L"DELAY") {
        const long long ms = leadingInteger(format).value_or(0);
        // A format without a number gives a pause of 0 ms. That is still a segment, so the texts
        // on its two sides are handed over separately.
        if (ms >= 0 && ms <= kMaxOutputPause.count())
            out.appendPause(std::chrono::milliseconds(ms));
        return {};
    }
    const std::optional<FieldValue> value = fields.fieldValue(tag);
    if (!value)
        return {};
    return FormatFieldValue(*value, format, useUSLocale).value_or(std::wstring());
}

// A segment as a port sends it, one byte per character (the port keeps each character's low 8
// bits): text as its UTF-8 bytes, raw bytes as they are.
std::wstring portBytes(const OutputSegment& segment) {
    if (segment.isRaw)
        return segment.text;
    std::wstring bytes;
    // Plain char may be signed; without the cast a byte above 0x7F would widen to a value outside
    // 0 to 255. "é" becomes the two characters C3 and A9.
    for (const char c : platform::format::wideToUtf8(segment.text))
        bytes += wchar_t(static_cast<unsigned char>(c));
    return bytes;
}

} // namespace

void OutputRecord::appendText(const std::wstring& text) {
    appendSegment(text, false);
}

void OutputRecord::appendRaw(const std::wstring& bytes) {
    appendSegment(bytes, true);
}

// Extends the last segment when it is of the same kind and starts a new one otherwise. Appending
// "A", "B" and then the raw byte 13 gives two segments, "AB" and the byte. Empty text adds
// nothing, so each non-pause segment made here has something to send.
void OutputRecord::appendSegment(const std::wstring& text, bool raw) {
    if (text.empty())
        return;
    if (!m_segments.empty() && !m_segments.back().isPause && m_segments.back().isRaw == raw)
        m_segments.back().text += text;
    else
        m_segments.push_back({text, {}, false, raw});
}

// Pauses are never merged, not even with a pause just before them; SendRecord waits them out one
// after the other.
void OutputRecord::appendPause(std::chrono::milliseconds pause) {
    m_segments.push_back({{}, pause, true});
}

// Goes through the append functions instead of copying the segments, so the last text here and the
// first of the other record are joined as well.
void OutputRecord::append(const OutputRecord& other) {
    for (const OutputSegment& segment : other.m_segments) {
        if (segment.isPause)
            appendPause(segment.pause);
        else
            appendSegment(segment.text, segment.isRaw);
    }
}

OutputRecord OutputRecord::from(std::size_t index) const {
    OutputRecord part;
    if (index < m_segments.size())
        part.m_segments.assign(m_segments.begin() + std::ptrdiff_t(index), m_segments.end());
    return part;
}

std::wstring OutputRecord::text() const {
    std::wstring text;
    for (const OutputSegment& segment : m_segments)
        text += segment.text;
    return text;
}

bool IsAcceptedFormat(const std::wstring& format, FieldKind kind) {
    if (kind == FieldKind::time)
        return isAcceptedTimeFormat(format);
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            ++i;
            continue;
        }
        ++i;
        for (int flags = 0; i < format.size() && std::wstring_view(L"-+ #0").find(format[i]) != std::wstring_view::npos;
             ++i) {
            // The same flag may be repeated, but five characters are the limit for the whole run.
            if (++flags > 5)
                return false;
        }
        if (!boundedNumber(format, i, kMaxFormatWidth))
            return false;
        // The increment steps over the point before the digits are read; a point without digits
        // means precision 0.
        if (i < format.size() && format[i] == L'.' && !boundedNumber(format, ++i, kMaxFormatPrecision))
            return false;
        // Anything other than a suitable letter ends the check here, including a star or a length
        // modifier: "%*d" and "%ld" are refused. "%-08.3f" passes for a real: flags "-0", width 8,
        // precision 3, then f.
        if (i >= format.size() || !suits(format[i], kind))
            return false;
        ++conversions;
    }
    // One value is passed to the formatter, so a format with no conversion or with two would not
    // match its arguments.
    return conversions == 1;
}

std::optional<std::wstring> FormatFieldValue(const FieldValue& value, const std::wstring& format, bool useUSLocale) {
    if (!IsAcceptedFormat(format, kindOf(value)))
        return std::nullopt;
    try {
        if (const auto* time = std::get_if<OleDateTime>(&value))
            return formatTime(*time, format, useUSLocale ? usLocale() : userTimeLocale());
        const std::locale locale = useUSLocale ? std::locale::classic() : platform::numbers::userLocale();
        return std::visit(
            [&](const auto& v) -> std::wstring {
                // Times were returned above. The branch exists because the visitor must compile
                // for each alternative of the variant.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, OleDateTime>)
                    return {};
                else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::wstring>)
                    return platform::format::formatW(locale, wholeTextWithoutWidth(format), v);
                else
                    return platform::format::formatW(locale, format, v);
            },
            value);
    } catch (const platform::format::FormatError&) {
        return std::nullopt;
    }
}

OutputRecord ExpandTemplate(const std::wstring& templateText, TemplateFields& fields, bool useUSLocale) {
    OutputRecord out;
    std::wstring token;
    bool inside = false;
    for (wchar_t c : templateText) {
        if (!inside) {
            // A bracket that opens inside a token is part of it, and a closing one outside a token
            // is copied as text. A format therefore cannot contain "]".
            if (c == L'[') {
                inside = true;
                token.clear();
            } else {
                out.appendText(std::wstring(1, c));
            }
        } else if (c == L']') {
            inside = false;
            // expandToken runs before appendText, so a raw byte or pause it adds to out keeps its
            // place; the empty text it then returns is ignored.
            out.appendText(expandToken(token, fields, useUSLocale, out));
        } else {
            token += c;
        }
    }
    return out;
}

void StopEvent::set() {
    {
        // The flag changes under the lock so that a waiter cannot miss it between testing the flag
        // and falling asleep.
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

// Drops a set that no wait has consumed; otherwise the next wait would return true at once.
void StopEvent::reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool StopEvent::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // The flag is tested before the deadline matters, so a deadline of now works as a poll that
    // does not block.
    if (!m_changed.wait_until(lock, deadline, [this] { return m_set; }))
        return false;
    // Cleared under the same lock, so of several waiting threads just one gets the event and the
    // others go on waiting.
    m_set = false;
    return true;
}

int SendRecord(const OutputRecord& record, HVXCMN::IPortTalker& talker, StopEvent& stop, OutputRecord* rest) {
    const auto send = [&](const std::wstring& text) { return talker.sendOutput(text, nullptr, false); };
    const std::vector<OutputSegment>& segments = record.segments();
    // A pause that opens the record counts from here, as no text precedes it.
    auto handedOver = std::chrono::steady_clock::now();
    bool lastWasText = false;
    bool anyTaken = false;
    // Cleared before the segments are read, so rest must not be the record being sent.
    if (rest)
        *rest = OutputRecord();
    // What the port has not taken, from segment index on, once it took something.
    const auto stopAt = [&](std::size_t index, int result) {
        // An index past the end means that only the closing empty text is outstanding. An empty
        // rest would say that nothing is left, so a pause of 0 ms stands for it: sending that
        // record waits for nothing and hands over just the empty text.
        if (rest && anyTaken)
            *rest = index < segments.size() ? record.from(index) : [] {
                OutputRecord ending;
                ending.appendPause(std::chrono::milliseconds(0));
                return ending;
            }();
        return result;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (stop.waitUntil(std::chrono::steady_clock::now()))
            return stopAt(i, -1);
        if (segments[i].isPause) {
            // The time already spent since the hand-over counts: with a pause of 500 ms, of which
            // 20 have passed, this waits 480. A stop ends the wait early.
            if (stop.waitUntil(handedOver + segments[i].pause))
                return stopAt(i, -1);
            handedOver = std::chrono::steady_clock::now(); // a following pause counts from here
            lastWasText = false;
            continue;
        }
        // What lies between two pauses goes as one text.
        const std::size_t first = i;
        std::wstring bytes = portBytes(segments[i]);
        while (i + 1 < segments.size() && !segments[i + 1].isPause)
            bytes += portBytes(segments[++i]);
        // The loop above has moved i to the last joined segment, so a refusal must report first.
        // With "A", byte 13, a pause and "B", the first text covers segments 0 and 1; if "B" is
        // refused, the rest starts at segment 3.
        if (!send(bytes))
            return stopAt(first, 0);
        anyTaken = true;
        handedOver = std::chrono::steady_clock::now();
        lastWasText = true;
    }
    if (!lastWasText) {
        if (stop.waitUntil(std::chrono::steady_clock::now()))
            return stopAt(segments.size(), -1);
        if (!send(std::wstring()))
            return stopAt(segments.size(), 0);
    }
    return 1;
}
