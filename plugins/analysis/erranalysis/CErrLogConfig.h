#pragma once

// The settings of the error log report: the columns shown besides the error text, the error
// filters (sources and technicians, quoted lists as the error filter page stores them) and the
// time range, fixed or a window ending now. Its text has fifteen fields: sources, technicians,
// start, end, window in days, then the ten flag bits one by one.

#include <cstdint>
#include <string>
#include <vector>

class CErrLogConfig {
public:
    enum Flag : std::uint32_t {
        kTimeColumn = 1u << 0,
        kDateColumn = 1u << 1,
        kSourceColumn = 1u << 2,
        kInstrumentColumn = 1u << 3,
        kSampleIdColumn = 1u << 4,
        kTechnicianColumn = 1u << 5,
        kTrayColumn = 1u << 6,
        kCupColumn = 1u << 7,
        kBulbColumn = 1u << 8,
        kFixedOffset = 1u << 9, // the range is the window ending now
    };
    static constexpr std::size_t kFieldCount = 15;
    static constexpr double kWindowLimitDays = 3615897.0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
    void set(Flag flag, bool on) { flags = on ? flags | flag : flags & ~std::uint32_t(flag); }
    // Sets the window and its validity (invalid beyond the limit either way).
    void setWindow(double days);

    std::wstring ToString() const;
    // Changes nothing when the text has fewer than fifteen fields.
    void FromString(const std::wstring& text);

    std::uint32_t flags = kTimeColumn | kDateColumn | kTrayColumn | kCupColumn | kBulbColumn;
    std::wstring technicians;
    std::wstring errorSources;
    std::wstring start; // "%m/%d/%Y %H:%M:%S"
    std::wstring end;
    double window = 1.0 / 24.0; // days
    bool windowValid = true;
};
