#pragma once

// The error filter page of the error plug-ins: the error sources (InstrumentType values of the
// Errors table) and the technicians whose errors are read. The page writes two text fields of its
// plug-in's settings record, each as a quoted list ('A','B'; empty for all). Lists are read through
// the error archive with bound statements. GUI thread.

#include "platform/database/BoundQuery.h"
#include "platform/ui/CPropertyPage.h"

#include <functional>
#include <string>
#include <vector>

// The distinct non-empty values a query of one Errors column returns.
using ErrorListSource = std::function<std::vector<std::wstring>(const platform::database::BoundQuery& query)>;

// The statement listing the error sources.
platform::database::BoundQuery ErrorSourcesQuery();
// The statement listing the technicians, of the sources of a selection text when it is not empty.
platform::database::BoundQuery ErrorTechniciansQuery(const std::wstring& sources);

class CErrorsFilterPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 107;
    enum Control { kSourceList = 1007, kTechnicianList = 1008, kSourcesEdit = 1011, kTechniciansEdit = 1012 };

    // sources and technicians are the record's fields; while locked() holds, the page shows them
    // read-only and stores nothing. source reads the lists (by default through the error archive).
    // helpTopic is opened from the help file of the current directory on F1.
    CErrorsFilterPage(std::wstring& sources, std::wstring& technicians, std::function<bool()> locked = {},
                      ErrorListSource source = {},
                      std::wstring helpTopic = L"Erranalysis.chm::/erranalysis/Using_the_Error_filter.htm");
    bool OnInitDialog() override;
    bool OnApply() override;

    // "A, B" as the stored list 'A','B' (quote ' or ").
    static std::wstring QuoteList(const std::wstring& text, wchar_t quote);
    // Selects the entries the text names, after deselecting all.
    void SelectItems(int listId, const std::wstring& text);
    // Refills the technician list for a sources text and empties the technicians edit.
    void FillTechnicianList(const std::wstring& sources);

private:
    void fill(int listId, const platform::database::BoundQuery& query);
    void onListChanged(int listId, int editId);
    void onSourcesEdited();
    void onTechniciansEdited();
    bool locked() const { return m_locked && m_locked(); }

    std::wstring& m_sources;
    std::wstring& m_technicians;
    std::function<bool()> m_locked;
    ErrorListSource m_source;
    bool m_updating = false;
};
