#pragma once

// The VI export: each pair of a low- and a high-temperature result that the VI matching linked
// goes to every open port as one record of the port's template, between the port's header and
// footer, and each send becomes a row of the report table. A moving window counts a pair as exported
// once every port of the settings has written it.

#include "plugins/export/common/CPassPortOutput.h"
#include "plugins/framework/VIPairs.h"

#include <cstdint>
#include <optional>
#include <utility>

class SampleArchive;

class CVIASCIIPortOutput : public CPassPortOutput {
public:
    // type and name as given to CreateAnalysis. GUI thread.
    CVIASCIIPortOutput(std::wstring type, std::wstring name);
    ~CVIASCIIPortOutput() override;

protected:
    bool UpdateExport() override;
    bool RunConfigurationSheet(CPortOutputConfig& settings) override;
    // Where the pairs are read; the application's sample archive.
    virtual SampleArchive& Archive();
    // The log of the links is marked before the window's end: a pair linked between that end and
    // the first pass lies past the window.
    void MovingWindowEnds() override { m_origin = VIPairFollow::LogEnd(Archive()); }
    void ExportRestarted() override {
        CPassPortOutput::ExportRestarted();
        m_follow.restart(std::exchange(m_origin, std::nullopt));
    }

private:
    // The record, or nothing (reported) when it cannot be built.
    std::optional<OutputRecord> Build(const Sample& first, const Sample& second, const std::wstring& templateText,
                                      bool useUSLocale);

    // Under dynamic update: the pairs made since the last pass, whatever their match times.
    VIPairFollow m_follow; // under the settings lock
    std::optional<std::int64_t> m_origin; // the log's end as a moving window's end was set
};
