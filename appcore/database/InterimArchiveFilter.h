#pragma once

#include "appcore/database/SampleArchiveFilter.h"

namespace APPCORE {

// The filter InterimRetrieveSamples hands to the sample archive: the caller's query as it is.
class InterimArchiveFilter final : public SampleArchiveFilter {
public:
    explicit InterimArchiveFilter(platform::database::BoundQuery query) : m_query(std::move(query)) {}

    bool Accept(Sample) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};

} // namespace APPCORE
