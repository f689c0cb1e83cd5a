#pragma once

// The VI export: each pair of a low- and a high-temperature result that the VI matching linked
// goes to every open port as one record of the port's template, between the port's header and
// footer, and each send becomes a row of the report table. A moving window counts a pair as exported
// once every port of the settings has written it.

#include "plugins/export/common/CPassPortOutput.h"
#include "plugins/framework/VIPairs.h"
#include "plugins/framework/VIPairsLeftOut.h"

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
        m_leftOut.countAnew();
    }

private:
    // The record of the pair (its VIPairIdentity; empty for a header or footer), or nothing when it
    // cannot be built: reported, a pair left out once.
    std::optional<OutputRecord> Build(const std::wstring& pair, const Sample& first, const Sample& second,
                                      const std::wstring& templateText, bool useUSLocale);

    // The pairs left out: those of the last pass under a fixed window, of every pass since the
    // restart under a moving one.
    VIPairsLeftOut m_leftOut; // under the settings lock
    // Under dynamic update: the pairs made since the last pass, whatever their match times.
    VIPairFollow m_follow; // under the settings lock
    std::optional<std::int64_t> m_origin; // the log's end as a moving window's end was set
};
