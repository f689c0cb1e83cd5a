#pragma once

// The pages of the instrument settings printout: the instrument's own parameters, each tray's
// parameters and the parameter groups of the chosen test methods, one parameter a line. A list
// longer than a page goes on over further pages, each with the page header and the list's title.

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace KV_COMMON {
class IKinematicInstrument;
}
namespace ORVANTA_CMN {
class IConfigurable;
}
namespace platform::ui {
class CDC;
}

namespace KV_COMMONGUI {

// Column edges of the printout, in hundredths of an inch.
constexpr int COL1A = 50;
constexpr int COL1B = 140;
constexpr int COL2A = 100;
constexpr int COL2B = 440;
constexpr int COL2C = 340;
constexpr int COL3A = 450;
constexpr int COL3B = 750;
constexpr int COL4A = 300;
constexpr int COL4B = 420;
constexpr int COL5A = 430;
constexpr int COL5B = 550;
constexpr int COL6A = 560;
constexpr int COL6B = 680;

// A test method chosen for printing, with the tube whose parameters are printed.
struct MethodToPrint {
    ORVANTA_CMN::ActionDescription method;
    std::uint8_t tube = 0;
};

// The sum of the tubes of every bath.
ORVANTA_EXPORT std::uint8_t CountTubes(const KV_COMMON::IKinematicInstrument& driver);

class ORVANTA_EXPORT InstrumentSettingsPrintout {
public:
    // model: the instrument's model text for the header.
    InstrumentSettingsPrintout(platform::ui::CDC& dc, const KV_COMMON::IKinematicInstrument& driver,
                               std::wstring model);

    // The whole document ("Test Page"): the instrument page, one page per tray, then the group pages
    // of each chosen method in order.
    void print(const std::vector<MethodToPrint>& methods);

    // The footer's date and time; the current local time unless set (tests).
    std::tm printTime;

private:
    void startPage(const std::wstring& title, int titleRight);
    void endPage();
    // Moves down one line, onto a new page (header and title again) when the line would reach the footer.
    int nextLine();
    void printParameterLine(const ORVANTA_CMN::IConfigurable& owner, const std::wstring& key, std::uint8_t index,
                            const std::wstring& label);
    void PrintHeader();
    void PrintFooter();
    void PrintInstrument();
    void PrintTray(std::uint8_t tray);
    void PrintMethod(const ORVANTA_CMN::ActionDescription& description, std::uint8_t tube);

    platform::ui::CDC& m_dc;
    const KV_COMMON::IKinematicInstrument& m_driver;
    std::wstring m_model;
    std::wstring m_title;
    int m_titleRight = COL2B;
    int m_y = 0;
};

} // namespace KV_COMMONGUI
