#pragma once

// "Print Instrument and Tray Settings": the instrument record on paper, a page of general settings
// and one page per tube. Everything happens in edit, on the GUI thread.

#include "legacy/actions/CBaseAction.h"

#include <string>

namespace platform::ui {
class CDC;
}

namespace LX_41 {

struct ViscometerDataFields;

// The check-standard prompt as the report prints it: the no word, or "After" with the days part
// (check-standard days) and the samples part (check-standard samples) of the prompts that are set,
// the days first unless samplesFirst.
ORVANTA_EXPORT std::wstring CheckStandardText(const ViscometerDataFields& data, const std::wstring& no,
                                              bool samplesFirst = false);

// What a build prints on the general page in its own way (the TLX-41's by default).
struct GeneralPageForm {
    bool synchronousWashRow = true;
    bool samplesFirst = false;
};

// What a build prints on the tube pages in its own way (the TLX-41's by default).
struct TubePageForm {
    bool overDrawRow = true;   // a row of each bulb's over-draw time
    bool soakUnitWord = true;  // the soak times with the tube's unit word, else in seconds
};

class ORVANTA_EXPORT CPrintConfigAction : public CBaseAction {
public:
    static constexpr int kCatalogueId = 3;
    explicit CPrintConfigAction(CTrayViscometer& instrument, GeneralPageForm form = {}, TubePageForm tubeForm = {});
    ~CPrintConfigAction() override { abort(); }

    // True when printed; false when the print dialog was not confirmed.
    bool edit() override;
    std::wstring getName() override { return L"LX41 Print Settings"; }

    // The pages, on a document the caller started.
    void Print(platform::ui::CDC& dc);

private:
    void PrintPageHeader(platform::ui::CDC& dc);
    void PrintGeneralSettings(platform::ui::CDC& dc);
    void PrintTubeSettings(platform::ui::CDC& dc, std::size_t tube);
    void PrintPageFooter(platform::ui::CDC& dc);

    const GeneralPageForm m_form;
    const TubePageForm m_tubeForm;
    std::wstring m_yes;
    std::wstring m_no;
};

} // namespace LX_41
