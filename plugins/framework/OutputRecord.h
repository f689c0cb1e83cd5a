#pragma once

// Port output records: a user template expanded into segments of text and pauses, and the sender
// that hands such a record to a port.
//
// Template language: text outside brackets is copied; "[TAG,format]" is a token (tag matched
// without regard to case or surrounding blanks). "[ASCII,n]" gives the character of code n (the
// format text itself for 0 or no number; a code up to 255 is that byte as it stands, the raw byte
// a device may need); "[DELAY,n]" a pause of n ms; other tags are the plug-in's
// fields, formatted with the format, which must be one conversion that suits the field. A token
// without a comma, with an unknown tag or with an unsuitable format gives nothing, as does a token
// left open at the end. Only DELAY tokens pause: a "[" made by an ASCII token or held by a field's
// value is sent like any other character.

#include "viscocommon/OleDateTime.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace HVXCMN {
class IPortTalker;
}

// One segment of an expanded record: text to send, or a pause. Text goes to the port as UTF-8; a
// raw segment holds byte codes (0 to 255) that go out as they are.
struct OutputSegment {
    std::wstring text;
    std::chrono::milliseconds pause{0};
    bool isPause = false;
    bool isRaw = false;

    friend bool operator==(const OutputSegment&, const OutputSegment&) = default;
};

// An expanded record: text segments and pauses in order; adjacent texts are joined, and so are
// adjacent raw bytes.
class OutputRecord {
public:
    void appendText(const std::wstring& text);
    // Byte codes (0 to 255) sent as they are.
    void appendRaw(const std::wstring& bytes);
    void appendPause(std::chrono::milliseconds pause);
    void append(const OutputRecord& other);
    // The segments from index on.
    OutputRecord from(std::size_t index) const;
    const std::vector<OutputSegment>& segments() const { return m_segments; }
    // The text without its pauses (a raw byte as the character of its code).
    std::wstring text() const;

private:
    void appendSegment(const std::wstring& text, bool raw);

    std::vector<OutputSegment> m_segments;
};

// The value of a plug-in's field; a date and time is formatted with a strftime-style format.
using FieldValue = std::variant<std::wstring, std::int64_t, double, OleDateTime>;

// The fields a plug-in offers its templates, looked up by upper-case tag.
class TemplateFields {
public:
    virtual ~TemplateFields() = default;
    // Nothing for a tag that names no field. May throw; the exception leaves the expansion.
    virtual std::optional<FieldValue> fieldValue(const std::wstring& tag) = 0;
};

// The longest pause a DELAY token may ask for; a longer or negative one gives no pause.
constexpr std::chrono::milliseconds kMaxOutputPause = std::chrono::hours(1);
constexpr int kMaxFormatWidth = 100;
constexpr int kMaxFormatPrecision = 50;

enum class FieldKind { text, integer, real, time };

// True when the format, typed by a user, is one printf conversion that suits the kind (text s,
// integer d or i, real e f g in either case) with flags among "-+ #0", a width and a precision of
// at most kMaxFormatWidth and kMaxFormatPrecision, and any literal text with "%%" around it; for a
// time, literal text and conversions of strftime's portable set.
bool IsAcceptedFormat(const std::wstring& format, FieldKind kind);

// Formats one value with an accepted format, with US conventions or the user's (decimal
// separator, "%x"); nothing for a format not accepted for the value's kind. A text conversion with
// no width and a precision of 0 ("%-0.0s") gives the whole text. The process's locale is neither
// read nor changed.
std::optional<std::wstring> FormatFieldValue(const FieldValue& value, const std::wstring& format, bool useUSLocale);

// Expands a template with the plug-in's fields.
OutputRecord ExpandTemplate(const std::wstring& templateText, TemplateFields& fields, bool useUSLocale);

// An automatically resetting event: set wakes one wait, which consumes it.
class StopEvent {
public:
    void set();
    void reset();
    // True, consuming the event, when it is set by the deadline.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    bool waitFor(std::chrono::milliseconds limit) { return waitUntil(std::chrono::steady_clock::now() + limit); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Hands the record to the port: the texts and raw bytes between two pauses as one text of byte
// codes (the texts as UTF-8, so ASCII is unchanged), then waits out each pause counted from the
// hand-over of the text before it. A record that ends in a pause, and an empty record, end with one
// empty text.
// 1 when the port took everything, 0 as soon as it refuses a text (the rest is not sent), -1 when
// the stop event was set before or during the sending (it is consumed). When the port took part of
// the record before the refusal or the stop, rest (when given) receives what it has not taken yet,
// from the text refused or the pause the stop broke off; otherwise rest is left empty. That part
// must follow before anything else goes to the port, or the record reaches it cut short.
int SendRecord(const OutputRecord& record, HVXCMN::IPortTalker& talker, StopEvent& stop,
               OutputRecord* rest = nullptr);
