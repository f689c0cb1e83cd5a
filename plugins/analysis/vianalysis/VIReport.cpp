/*
 * Defines the columns of the VI report and computes one row for a pair of samples. BuildColumns
 * gives each column a tag, and BuildRow has RowCalculation choose the computation by that tag, so
 * both must know the same tags. BuildRow first sorts the pair into a colder, thicker and a hotter,
 * thinner sample; a pair that doesn't fit or can't be computed leaves through fail as a
 * VIPairLeftOut. The KV and VI formats serve twice: for the columns and for rounding in the
 * calculation.
 */
#include "plugins/analysis/vianalysis/VIReport.h"

#include "plugins/analysis/vianalysis/VIAnalysisResources.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/calc/ViscosityIndex.h"

#include "appcore/database/Sample.h"
#include "platform/system/Format.h"
#include "viscocommon/ExceptionInfo.h"

#include <locale>

namespace VIREPORT {

namespace {

// Column tags: what a cell computes, whatever the column is called.
constexpr wchar_t kSampleId[] = L"ID";
constexpr wchar_t kInvalid[] = L"INV";
constexpr wchar_t kVi[] = L"VI";
constexpr wchar_t kKv40C[] = L"KV40C";
constexpr wchar_t kKv100C[] = L"KV100C";
constexpr wchar_t kKv100F[] = L"KV100F";
constexpr wchar_t kKv210F[] = L"KV210F";
constexpr wchar_t kSus100F[] = L"SUS100F";
constexpr wchar_t kSus210F[] = L"SUS210F";
// None of the fixed tags ends in 1 or 2, the endings that mark per-sample columns such as KV1 and
// TEMP2.
constexpr wchar_t kExtraKv[] = L"KVX";

std::wstring numberFormat(int precision, bool significant, const wchar_t* significantPattern) {
    // The format is itself made by formatting: doubled percent signs come out single, and width
    // and precision are filled in. Precision 4 gives "%- #8.4g" when significant, where # keeps
    // trailing zeros; precision 2 gives "%6.2f" otherwise.
    const int width = precision + 4;
    return platform::format::formatW(std::locale::classic(), significant ? significantPattern : L"%%%d.%df", width,
                                     precision);
}

void add(ArrayOfDataTypeInfo& columns, unsigned nameId, const std::wstring& tag, const std::wstring& units,
         const std::wstring& format) {
    auto column = std::make_unique<DataTypeInfo>(VIAnalysisString(nameId), units, CellValue{}, format);
    // The name is a display text from the resources; the computation goes by the tag alone.
    column->tag = tag;
    columns.push_back(std::move(column));
}

// Ends BuildRow at once; RunPass catches the exception, notes the fault and goes on to the next
// pair. The sample passed in is the one the message identifies.
[[noreturn]] void fail(const Sample& sample, VIPairFault fault, const std::wstring& reason,
                       const std::wstring& analysisType) {
    ExceptionInfo info;
    info.reason = reason;
    info.instrumentType = analysisType;
    info.instrument = sample.instrument;
    // The names differ between the two records: the tube is taken from tray, as in the TUBE
    // columns, and the tray from trayPosition.
    info.tray = sample.trayPosition;
    info.tubeID = sample.tray;
    info.sample = sample.cup;
    info.sampleID = sample.description;
    info.technician = sample.technician;
    throw VIPairLeftOut(info, fault);
}

std::wstring kvUnits(const CVIConfig& settings) {
    return VIAnalysisString(settings.KvUnitsCst ? kCstUnitsText : kMm2sUnitsText);
}

// The cells of one row; KV40 and KV100 are kept once computed.
class RowCalculation {
public:
    RowCalculation(const Sample& low, const Sample& high, const CVIConfig& settings)
        : m_low(low), m_high(high), m_settings(settings) {
        const std::wstring format = KvFormat(settings);
        // The points carry viscosities rounded with the KV column's format, so the KV and SUS
        // values computed from them follow the chosen precision.
        m_lowPoint = {low.averageTemperature, VICALC::RoundAsDisplayed(low.averageViscosity, format, true)};
        m_highPoint = {high.averageTemperature, VICALC::RoundAsDisplayed(high.averageViscosity, format, true)};
    }

    // An unknown tag gives an empty cell. A CalculationError from VICALC isn't caught here:
    // BuildRow handles it, since one failed cell drops the whole row.
    CellValue value(const DataTypeInfo& column) {
        const std::wstring& tag = column.tag;
        if (tag == kSampleId)
            return m_low.description;
        // One invalid measurement is enough to mark the row, which is still shown.
        if (tag == kInvalid)
            return std::wstring(m_low.valid == 0 || m_high.valid == 0 ? L"X" : L"");
        if (tag == kVi) {
            // The index of the viscosities as stored: a KV column shown at a lower precision must not
            // change the index the laboratory reports.
            double storedKv40 = VICALC::kNotComputed;
            double storedKv100 = VICALC::kNotComputed;
            return VICALC::RoundVI(VICALC::CalcVI({m_low.averageTemperature, m_low.averageViscosity},
                                                  {m_high.averageTemperature, m_high.averageViscosity}, storedKv40,
                                                  storedKv100),
                                   ViFormat(m_settings));
        }
        if (tag == kKv40C)
            return kv40();
        if (tag == kKv100C)
            return kv100();
        if (tag == kKv100F) {
            // The result is dropped, but the call has a purpose: if CalcKV40 throws, the pair is
            // left out even when the KV40 column is off.
            kv40();
            return VICALC::CalcKV100F(m_lowPoint, m_highPoint);
        }
        if (tag == kKv210F) {
            // The same for KV100: if CalcKV100 rejects the pair, there is no row, whether or not
            // the 40/100 °C columns are shown.
            kv100();
            return VICALC::CalcKV210F(m_lowPoint, m_highPoint);
        }
        if (tag == kSus100F)
            return VICALC::CalcSUS100F(m_lowPoint, m_highPoint);
        if (tag == kSus210F) {
            // SUS at 210 °F depends on KV100 in the same way; the 100 °F case has no such step.
            kv100();
            return VICALC::CalcSUS210F(m_lowPoint, m_highPoint);
        }
        if (tag == kExtraKv)
            return VICALC::CalcKVAt(m_lowPoint, m_highPoint, m_settings.ExtraKvTemp);
        // The per-sample columns end in 1 (low row) or 2 (high row).
        if (tag.size() > 1 && (tag.back() == L'1' || tag.back() == L'2')) {
            // The sides follow BuildRow's sorting, not the order within the pair: TEMP2 reads the
            // hotter sample, and cutting off the digit leaves TEMP.
            const Sample& s = tag.back() == L'1' ? m_low : m_high;
            const std::wstring what = tag.substr(0, tag.size() - 1);
            // The stored viscosity, not the rounded one in the points; only the column's format
            // limits the digits shown.
            if (what == L"KV")
                return s.averageViscosity;
            if (what == L"TEMP")
                return m_settings.TempFahrenheit ? s.averageTemperature * 1.8 + 32.0 : s.averageTemperature;
            if (what == L"TUBE")
                return s.tray;
            // Both cells hold the full timestamp; the column's format, %x or %H:%M:%S, picks the
            // part shown.
            if (what == L"DATE" || what == L"TIME")
                return s.timestamp;
            if (what == L"TECH")
                return s.technician;
        }
        return {};
    }

private:
    // Computed on first use and kept, so the columns share one result whatever their order. A
    // throw leaves kNotComputed in place.
    double kv40() {
        if (m_kv40 == VICALC::kNotComputed)
            m_kv40 = VICALC::CalcKV40(m_lowPoint, m_highPoint);
        return m_kv40;
    }
    double kv100() {
        if (m_kv100 == VICALC::kNotComputed)
            m_kv100 = VICALC::CalcKV100(m_lowPoint, m_highPoint);
        return m_kv100;
    }

    // References only, so the object must not outlive the samples and settings; BuildRow keeps it
    // as a local.
    const Sample& m_low;
    const Sample& m_high;
    const CVIConfig& m_settings;
    VICALC::Measurement m_lowPoint;
    VICALC::Measurement m_highPoint;
    double m_kv40 = VICALC::kNotComputed;
    double m_kv100 = VICALC::kNotComputed;
};

} // namespace

std::wstring ViFormat(const CVIConfig& settings) {
    // A decimal widens the field by one: 0 gives "%4.0f" and 1 gives "%5.1f". RoundVI gets the
    // same format as the column.
    const int decimals = settings.ViDecimals & 1;
    return platform::format::formatW(std::locale::classic(), L"%%%d.%df", 4 + decimals, decimals);
}

std::wstring KvFormat(const CVIConfig& settings) {
    return numberFormat(settings.KvPrecision, settings.KvSignificant, L"%%- #%d.%dg");
}

std::wstring TempFormat(const CVIConfig& settings) {
    return numberFormat(settings.TempPrecision, settings.TempSignificant, L"%%- #%d.%dg");
}

std::wstring SusFormat(const CVIConfig& settings) {
    return numberFormat(settings.SusPrecision, settings.SusSignificant, L"%%- #%d.%dg");
}

void BuildColumns(const CVIConfig& settings, ArrayOfDataTypeInfo& columns) {
    const std::wstring kv = kvUnits(settings);
    const std::wstring kvFormat = KvFormat(settings);
    const std::wstring tempUnits = VIAnalysisString(settings.TempFahrenheit ? kFahrenheitUnitsText : kCelsiusUnitsText);
    const std::wstring tempFormat = TempFormat(settings);
    // The order of these calls is the order of the cells in each row. Nothing is cleared first, so
    // entries already in columns stay in front.
    add(columns, kSampleIdText, kSampleId, {}, {});
    add(columns, kInvalidText, kInvalid, {}, {});
    add(columns, kViText, kVi, {}, ViFormat(settings));
    if (settings.ShowKv40And100C) {
        add(columns, kKv40CText, kKv40C, kv, kvFormat);
        add(columns, kKv100CText, kKv100C, kv, kvFormat);
    }
    if (settings.ShowKv100And210F) {
        add(columns, kKv100FText, kKv100F, kv, kvFormat);
        add(columns, kKv210FText, kKv210F, kv, kvFormat);
    }
    if (settings.ShowSus) {
        const std::wstring susUnits = VIAnalysisString(kSusUnitsText);
        add(columns, kSus100FText, kSus100F, susUnits, SusFormat(settings));
        add(columns, kSus210FText, kSus210F, susUnits, SusFormat(settings));
    }
    struct Side {
        unsigned kv, temp, tube, date, time, technician;
        const wchar_t* suffix;
    };
    // The suffix completes the tags: side 1 asks for KV1, TEMP1 and so on from the colder sample,
    // side 2 for the same from the hotter.
    for (const Side& side : {Side{kKv1Text, kTemp1Text, kTube1Text, kDate1Text, kTime1Text, kTechnician1Text, L"1"},
                             Side{kKv2Text, kTemp2Text, kTube2Text, kDate2Text, kTime2Text, kTechnician2Text, L"2"}}) {
        if (settings.ShowKv)
            add(columns, side.kv, std::wstring(L"KV") + side.suffix, kv, kvFormat);
        if (settings.ShowTemp)
            add(columns, side.temp, std::wstring(L"TEMP") + side.suffix, tempUnits, tempFormat);
        if (settings.ShowTube)
            add(columns, side.tube, std::wstring(L"TUBE") + side.suffix, {}, {});
        if (settings.ShowDate)
            add(columns, side.date, std::wstring(L"DATE") + side.suffix, {}, L"%x");
        if (settings.ShowTime)
            add(columns, side.time, std::wstring(L"TIME") + side.suffix, {}, L"%H:%M:%S");
        if (settings.ShowTechnician)
            add(columns, side.technician, std::wstring(L"TECH") + side.suffix, {}, {});
    }
    if (settings.ExtraKvTemp != CVIConfig::kNoExtraTemp) {
        auto column = std::make_unique<DataTypeInfo>(
            VIAnalysisString(kExtraKvText) +
                platform::format::formatW(std::locale::classic(), L"%.2f", settings.ExtraKvTemp),
            tempUnits, CellValue{}, kvFormat);
        // The name varies with the temperature, so only this fixed tag lets RowCalculation
        // recognize the column.
        column->tag = kExtraKv;
        columns.push_back(std::move(column));
    }
}

std::unique_ptr<CUpdateData> BuildRow(const Sample& first, const Sample& second, const CVIConfig& settings,
                                      const ArrayOfDataTypeInfo& columns, const std::wstring& analysisType) {
    const Sample* low = &first;
    const Sample* high = &second;
    // Viscosity must fall as temperature rises, strictly in both. 40 °C with 46.2 followed by 100
    // °C with 6.8 is taken as it stands; the same two in reverse order match secondColderThicker
    // and are swapped.
    const bool secondHotterThinner = second.averageTemperature > first.averageTemperature &&
                                     second.averageViscosity < first.averageViscosity;
    const bool secondColderThicker = second.averageTemperature < first.averageTemperature &&
                                     second.averageViscosity > first.averageViscosity;
    if (secondColderThicker) {
        std::swap(low, high);
    } else if (!secondHotterThinner) {
        // An equal or higher second viscosity is the viscosity fault, as with 40 °C at 46 followed
        // by 100 °C at 50. A thinner second sample that isn't hotter is the temperature fault.
        const bool viscosity = second.averageViscosity >= first.averageViscosity;
        fail(second, viscosity ? VIPairFault::viscosityOrder : VIPairFault::temperatureOrder,
             VIAnalysisString(viscosity ? kViscosityOrderText : kTemperatureOrderText), analysisType);
    }

    auto row = std::make_unique<CUpdateData>();
    const bool bothValid = first.timestamp.isValid() && second.timestamp.isValid();
    // The first sample's time is used only when both are valid and it is the earlier; otherwise
    // the row takes the second's.
    row->time = bothValid && first.timestamp.value() < second.timestamp.value() ? first.timestamp : second.timestamp;
    row->window = settings.TimeWindow;
    RowCalculation calculation(*low, *high, settings);
    // A throw midway discards the row with the cells made so far, so a partial row is never
    // returned.
    try {
        for (const auto& column : columns) {
            // The copy brings the column's units, format and tag; only its value is then set, and
            // the shared column stays unchanged.
            auto cell = std::make_unique<DataTypeInfo>(*column);
            cell->value = calculation.value(*column);
            row->cells.push_back(std::move(cell));
        }
    } catch (const VICALC::CalculationError& error) {
        if (error.failure() == VICALC::Failure::kv100BelowMinimum) {
            std::wstring reason = VIAnalysisString(kKv100BelowMinimumText);
            // The units chosen in the settings replace the two characters of %s; a text without
            // that slot is used unchanged.
            const auto slot = reason.find(L"%s");
            if (slot != std::wstring::npos)
                reason.replace(slot, 2, kvUnits(settings));
            // Calculation failures name the hotter sample, while the order faults above name the
            // second of the pair as given.
            fail(*high, VIPairFault::kv100BelowMinimum, reason, analysisType);
        }
        // Any other calculation failure is reported as a result that isn't finite.
        fail(*high, VIPairFault::notFinite, VIAnalysisString(kNotFiniteText), analysisType);
    }
    return row;
}

} // namespace VIREPORT
