#pragma once

#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/SampleArchive.h"

#include <string>

class Sample;

// The sample archive: the Samples table, reached on the database thread. Reads work with the
// current 61-column table and with the older 49-column one; writes use the current layout and fall
// back to the older one when the table lacks the newer columns.
class CSampleDatabase final : public CArchiveWindow, public SampleArchive {
public:
    static constexpr UINT kStoreSample = kRequest0;
    static constexpr UINT kRetrieveSamples = kRequest1;
    static constexpr UINT kStoreSamples = kRequest2;

    static constexpr int kMaxRows = 10'000;
    // Longer texts are cut: the table's text columns hold 255 characters.
    static constexpr std::size_t kMaxTextLength = 255;

    int retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) override;
    int storeSample(Sample* sample) override;
    int storeSamples(ArrayOfSamples* samples) override;

protected:
    void loadTexts() override;
    LRESULT handleRequest(UINT message, LPARAM request) override;

private:
    struct RetrieveRequest {
        ArrayOfSamples* out;
        SampleArchiveFilter* filter;
        bool refused = false; // the filter's statement was not a query
    };

    LRESULT retrieve(RetrieveRequest& request);
    LRESULT storeAll(const ArrayOfSamples& samples);
    [[noreturn]] void fail(unsigned textId, const std::wstring& text) const;

    std::wstring m_initFailedText;
    std::wstring m_readFailedText;
    std::wstring m_writeFailedText;
    std::wstring m_queryRefusedText;
};
