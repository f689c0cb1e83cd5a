#pragma once

// The configuration sheet of an export plug-in ("ASCII Ports Output Configuration") on the module's
// live settings record, with its three pages: the date filter, the sample filter and the port
// output page. A page writes into the record only when the sheet is confirmed; while the export is
// started (flag bit 1) the pages show the settings read-only and store nothing but the port map
// copy. Runs with the framework's resources current. GUI thread.

#include "plugins/framework/PortOutputConfig.h"

#include "platform/database/BoundQuery.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CPropertySheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HVXCMN {
class IPortManager;
}

// Message from the date filter page to the other pages: wParam 0, lParam 1 for dynamic update.
constexpr platform::ui::UINT kFilterModeMessage = 34368;

class CSampleTimeFilterPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 149;
    explicit CSampleTimeFilterPage(CPortOutputConfig& settings);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnApply() override;

private:
    struct Row {
        int month, day, year, hour, minute, second; // ids of the fields
        int daySpin, yearSpin, timeSpin;
    };
    // Field indexes of a row and of its last accepted values.
    enum Field { kMonth, kDay, kYear, kHour, kMinute, kSecond };
    void showTime(const Row& row, const std::wstring& text);
    void updateDayRange(const Row& row);
    void enableForMode();
    int fieldValue(int id, int minimum, int maximum, int& lastAccepted);
    // While typing: a value outside the field's range gives way to the last accepted one.
    void checkTyped(int rowIndex, Field field);
    void leaveDay(int rowIndex);
    void leaveYear(int rowIndex);
    void enterTimeField(int rowIndex, Field field);
    void leaveTimeField(int rowIndex, Field field);
    int fieldId(int rowIndex, Field field) const;
    void fieldRange(int rowIndex, Field field, int& minimum, int& maximum) const;

    CPortOutputConfig& m_settings;
    int m_last[2][6] = {};
    bool m_pagesActivated = false;
    bool m_loading = false;
    int m_shownWindowHours = -1;
};

// The lists read from the database: the distinct values of a query's one column.
using ListSource = std::function<std::vector<std::wstring>(const platform::database::BoundQuery& query)>;

class CSamplesFilterPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 155;
    // fixedCondition narrows every list ("[Known Viscosity] = -1"); source reads the lists (by
    // default through the sample archive).
    CSamplesFilterPage(CPortOutputConfig& settings, std::string fixedCondition = {}, ListSource source = {});
    bool OnInitDialog() override;
    bool OnApply() override;

    // Offers "Output Unsuccessful Samples" and "Output Invalid Samples" for these two flags of the
    // record (the page then shows them above its lists). Before the sheet is shown.
    static constexpr platform::ui::UINT kOutputFlagsTemplateId = 157;
    void bindOutputFlags(bool& unsuccessful, bool& invalid);

    // "A, B" as the stored list 'A','B' (quote ' or ").
    static std::wstring QuoteList(const std::wstring& text, wchar_t quote);
    // The selected entries of a list, in list order, joined with ", ".
    std::wstring GetSelectedItems(int listId) const;

private:
    void fill(int listId, const std::string& column, const std::wstring& instruments);
    void selectNamed(int listId, const std::wstring& text);
    void onListChanged(int listId, int editId);
    void onTextChanged(int editId, int listId);

    CPortOutputConfig& m_settings;
    std::string m_fixedCondition;
    ListSource m_source;
    bool* m_outputUnsuccessful = nullptr;
    bool* m_outputInvalid = nullptr;
    bool m_updating = false;
};

// A token button of the port output page: its caption and what it inserts (nothing: cancelled).
struct TokenButton {
    std::wstring caption;
    std::function<std::optional<std::wstring>()> insert;
};
struct TokenPage {
    std::vector<TokenButton> buttons; // at most 19 (one without a caption is hidden); the 20th turns the page
    std::wstring turnCaption;
};

class CASCIIOutputPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 151;
    static constexpr int kButtonIds[21] = {1001, 1017, 1019, 1018, 1007, 1011, 1010, 1020, 1013, 1016, 1021,
                                           1022, 1004, 1005, 1012, 1014, 1006, 1028, 1029, 1030, 1031};
    CASCIIOutputPage(CPortOutputConfig& settings, std::vector<TokenPage> tokens, HVXCMN::IPortManager& ports);
    bool OnInitDialog() override;
    bool OnApply() override;

    // The page's copy of the ports, in edit form.
    const CASCIIPortMap& pagePorts() const { return m_ports; }
    // Inserts at the template's caret, keeping any selection.
    void insertToken(const std::wstring& text);
    // Adds a port as "Add Port" does after its dialog; false with a message when it is refused.
    bool addPort(const std::wstring& name, const std::wstring& options, int portType);
    void selectPort(int index);
    // The plug-in's delay token, "%d" for the milliseconds.
    void setDelayFormat(std::wstring format) { m_delayFormat = std::move(format); }
    // Buttons 20 and 21 step back and forth through the button pages instead of button 20 turning
    // them: disabled on the first and on the last page.
    void setStepButtons(std::wstring previous, std::wstring next);
    // The page's help topic, when the plug-in has its own.
    void setHelpTopic(std::wstring topic) { m_helpTopic = std::move(topic); }
    int buttonPage() const { return m_buttonPage; }

private:
    void showButtonPage(int page);
    void enableControls(bool enable);
    void storeSelected();
    void onAddPort();
    void onConfigurePort();
    void onDeletePort();
    void onHeaderFooter(bool footer);
    std::wstring selectedName() const;

    CPortOutputConfig& m_settings;
    std::vector<TokenPage> m_tokens;
    HVXCMN::IPortManager& m_portManager;
    CASCIIPortMap m_ports;
    int m_buttonPage = 0;
    int m_selected = -1;
    bool m_dynamic = true;
    bool m_enabled = false;
    std::wstring m_delayFormat = L"[DELAY, %d]";
    std::wstring m_helpTopic;
    std::wstring m_previousCaption;
    std::wstring m_nextCaption;
};

class CExportConfigSheet : public platform::ui::CPropertySheet {
public:
    CExportConfigSheet(CPortOutputConfig& settings, std::vector<TokenPage> tokens, HVXCMN::IPortManager& ports,
                       platform::ui::CWnd* parent = nullptr, std::string fixedCondition = {}, ListSource source = {});
    std::intptr_t DoModal() override;

    CSampleTimeFilterPage& datePage() { return m_date; }
    CSamplesFilterPage& samplePage() { return m_samples; }
    CASCIIOutputPage& outputPage() { return m_output; }

protected:
    // The sheet has no Apply: its pages take effect with OK only.
    void OnInitDialog() override;

private:
    CSampleTimeFilterPage m_date;
    CSamplesFilterPage m_samples;
    CASCIIOutputPage m_output;
};
