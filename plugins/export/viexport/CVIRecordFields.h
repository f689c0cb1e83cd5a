#pragma once

// The fields of one VI export record: a pair of results put in order (L the colder, more viscous
// one, H the other), the formats by which their viscosities are rounded before any calculation,
// and the KV40 and KV100 computed at most once per record.

#include "plugins/framework/OutputRecord.h"

#include <string>
#include <vector>

class Sample;

// The record of a pair built from the template. Header and footer are built from one blank sample
// given as both. Throws VIPairLeftOut, whose error record names the second sample, when the pair
// cannot be ordered or a calculation fails; analysisType fills its instrument type.
OutputRecord BuildVIRecord(const Sample& first, const Sample& second, const std::wstring& templateText,
                           bool useUSLocale, const std::wstring& analysisType);

// The rounding formats: the low one of the first of "LKV", "KV40C", "KV100F" written in the
// template (exact case), the high one of "HKV", "KV100C", "KV210F"; "%9.4g" when missing or empty.
void GetKVFormats(const std::wstring& templateText, std::wstring& lowFormat, std::wstring& highFormat);
// The format of the token whose tag starts at position: empty at a "[" or the end before a comma,
// else the characters after the comma up to the next "]".
std::wstring GetFieldFormat(const std::wstring& templateText, std::size_t position);

class CVIRecordFields : public TemplateFields {
public:
    // low and high must outlive the fields; the template gives each VI token's format.
    CVIRecordFields(const Sample& low, const Sample& high, std::wstring lowFormat, std::wstring highFormat,
                    const std::wstring& templateText, bool useUSLocale, std::wstring analysisType);

    std::optional<FieldValue> fieldValue(const std::wstring& tag) override;

private:
    double kv40();
    double kv100();
    // The calculation's error as the export reports it, naming the high sample.
    [[noreturn]] void fail(const std::exception& error) const;

    const Sample& m_low;
    const Sample& m_high;
    std::wstring m_lowFormat;
    std::wstring m_highFormat;
    bool m_useUSLocale;
    std::wstring m_analysisType;
    double m_kv40;
    double m_kv100;
    // The formats of the VI tokens in template order; the expansion asks for their values in turn.
    std::vector<std::wstring> m_viFormats;
    std::size_t m_nextVI = 0;
};
