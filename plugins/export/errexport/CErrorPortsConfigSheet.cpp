/*
 * Builds and runs the error export's configuration sheet with its time, error filter and output
 * pages. ErrorTokenButtons supplies the output page's buttons, each an action that returns
 * template text, or nothing when its dialog is cancelled. Some texts are fixed, others are put
 * together from a width the user enters. Dialogs and pages are created while the resource scope of
 * the module that owns them is active, the framework's or this plug-in's.
 */
#include "plugins/export/errexport/CErrorPortsConfigSheet.h"

#include "plugins/export/errexport/ErrExportResources.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/OutputDialogs.h"

#include "platform/ui/CWaitCursor.h"
#include "platform/ui/ResourceModuleScope.h"

namespace ui = platform::ui;

namespace {

constexpr unsigned kSheetTitle = 270; // framework

// One button that asks for a width: the accepted range, and the pattern fieldToken fills with the
// answer.
struct FieldButton {
    const wchar_t* format; // printf form of the token; every %d takes the width
    int lowest, highest;
};

// The width buttons, captions 300 to 308 and dialog titles 320 to 328.
const FieldButton kFieldButtons[] = {
    {L"[ERR,%%-%d.%ds]", 0, 250}, {L"[ITYPE,%%%d.%ds]", 1, 30}, {L"[INSTR,%%%d.%ds]", 1, 30},
    {L"[TUBEID,%%%d.%ds]", 1, 30}, {L"[TECH,%%%d.%ds]", 0, 50},  {L"[TRAY,%%%d.d]", 1, 10},
    {L"[CUP,%%%d.d]", 1, 10},      {L"[BULB,%%%d.d]", 1, 10},    {L"[SID,%%-%d.%ds]", 0, 50},
};

// Gives no value when the dialog ends with anything but 1, so a cancelled question inserts
// nothing.
std::optional<int> askWidth(const std::wstring& title, int lowest, int highest) {
    ui::ResourceModuleScope resources(FrameworkModule());
    COutputDataFormatDlg dialog(title, lowest, highest, -1, 0, false);
    if (dialog.DoModal() != 1)
        return std::nullopt;
    return dialog.width;
}

// Handles just two sequences: %% becomes a single percent sign and %d the width, while other
// characters are copied. With width 12, "[ERR,%%-%d.%ds]" becomes "[ERR,%-12.12s]"; with 3,
// "[TRAY,%%%d.d]" becomes "[TRAY,%3.d]".
std::wstring fieldToken(const wchar_t* format, int width) {
    std::wstring token;
    for (const wchar_t* p = format; *p; ++p) {
        if (p[0] == L'%' && p[1] == L'%') {
            token += L'%';
            ++p;
        } else if (p[0] == L'%' && p[1] == L'd') {
            token += std::to_wstring(width);
            ++p;
        } else {
            token += *p;
        }
    }
    return token;
}

// A button without a dialog; the action owns its text and returns a copy on each press.
TokenButton fixed(unsigned caption, std::wstring text) {
    return {ErrExportString(caption), [text = std::move(text)]() -> std::optional<std::wstring> { return text; }};
}

} // namespace

std::vector<TokenPage> ErrorTokenButtons() {
    TokenPage page;
    // Ties a table row to its caption and its dialog title, so the table's order must match the
    // string numbers: TECH, at index 4, takes the fifth of each. The buttons added after the loop
    // continue from offset 9.
    unsigned index = 0;
    for (const FieldButton& field : kFieldButtons) {
        const std::wstring title = ErrExportString(kFirstWidthTitle + index);
        // The table row and the title are captured by value, since the action runs after this loop
        // and function have ended.
        page.buttons.push_back({ErrExportString(kFirstButtonText + index),
                                [field, title]() -> std::optional<std::wstring> {
                                    const std::optional<int> width = askWidth(title, field.lowest, field.highest);
                                    if (!width)
                                        return std::nullopt;
                                    return fieldToken(field.format, *width);
                                }});
        ++index;
    }
    page.buttons.push_back(fixed(kFirstButtonText + 9, L"[DATE,%x]"));
    page.buttons.push_back(fixed(kFirstButtonText + 10, L"[TIME,%H:%M:%S]"));
    // The dialog builds the whole token from the pattern it is given, so the action passes it on
    // unchanged.
    page.buttons.push_back({ErrExportString(kFirstButtonText + 11), []() -> std::optional<std::wstring> {
                                ui::ResourceModuleScope resources(FrameworkModule());
                                CDelayConfigDlg dialog(L"[DELAY, %d]");
                                if (dialog.DoModal() != 1)
                                    return std::nullopt;
                                return dialog.token;
                            }});
    page.buttons.push_back({ErrExportString(kFirstButtonText + 12), []() -> std::optional<std::wstring> {
                                ui::ResourceModuleScope resources(FrameworkModule());
                                CRawByteOutput dialog;
                                if (dialog.DoModal() != 1)
                                    return std::nullopt;
                                return dialog.token;
                            }});
    // The tenth width title, after those of the nine table rows.
    const std::wstring spaceTitle = ErrExportString(kFirstWidthTitle + 9);
    page.buttons.push_back({ErrExportString(kFirstButtonText + 13), [spaceTitle]() -> std::optional<std::wstring> {
                                const std::optional<int> width = askWidth(spaceTitle, 1, 50);
                                if (!width)
                                    return std::nullopt;
                                // The record template shows its blanks as middle dots while edited.
                                return std::wstring(std::size_t(*width), L'\u00B7');
                            }});
    // Inserts a backslash and a letter as two characters, not the control character itself; the
    // same holds for the next button.
    page.buttons.push_back(fixed(kFirstButtonText + 14, L"\\r"));
    page.buttons.push_back(fixed(kFirstButtonText + 15, L"\\n"));
    return {page};
}

// The pages are made from the caller's settings, and the started check below keeps a reference to
// them, so the settings must outlive the sheet.
CErrorPortsConfigSheet::CErrorPortsConfigSheet(CErrexportConfig& settings, HVXCMN::IPortManager& ports,
                                               ui::CWnd* parent, ErrorListSource source)
    : CPropertySheet(FrameworkString(kSheetTitle), parent) {
    {
        // This scope ends before the error page is made, because that page belongs to the
        // plug-in's own resources.
        ui::ResourceModuleScope resources(FrameworkModule());
        m_date = std::make_unique<CSampleTimeFilterPage>(settings);
        m_output = std::make_unique<CASCIIOutputPage>(settings, ErrorTokenButtons(), ports);
    }
    {
        ui::ResourceModuleScope resources(ErrExportModule());
        m_errors = std::make_unique<CErrorsFilterPage>(
            settings.errorSources, settings.technicians, [&settings] { return settings.started(); }, std::move(source));
        m_errors->SetTabCaption(ErrExportString(kErrorPageCaption));
    }
    // The order of these calls is the order of the tabs. The sheet is given plain pointers; the
    // unique_ptr members own the pages.
    AddPage(m_date.get());
    AddPage(m_errors.get());
    AddPage(m_output.get());
}

std::intptr_t CErrorPortsConfigSheet::DoModal() {
    ui::CWaitCursor wait;
    // The constructor's scopes have ended by now, so the framework's resources are selected again
    // for as long as the sheet runs.
    ui::ResourceModuleScope resources(FrameworkModule());
    return CPropertySheet::DoModal();
}
