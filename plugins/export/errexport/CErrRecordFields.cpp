/*
 * Turns one error record into export text. ExpandErrorTemplate wraps the record for a single
 * ExpandTemplate call, and fieldValue answers by tag; a tag it does not know yields no value.
 */
#include "plugins/export/errexport/CErrRecordFields.h"

std::optional<FieldValue> CErrRecordFields::fieldValue(const std::wstring& tag) {
    const ExceptionInfo& r = m_record;
    if (tag == L"ERR")
        return r.reason;
    // Both tags give the whole time stamp; the token's own format, such as %x or %H:%M:%S, picks
    // the part shown.
    if (tag == L"DATE" || tag == L"TIME")
        return r.timestamp;
    if (tag == L"TECH")
        return r.technician;
    if (tag == L"INSTR")
        return r.instrument;
    if (tag == L"ITYPE")
        return r.instrumentType;
    if (tag == L"TRAY")
        return std::int64_t{r.tray};
    if (tag == L"TUBEID")
        return r.tubeID;
    if (tag == L"CUP")
        return std::int64_t{r.sample};
    if (tag == L"BULB")
        return std::int64_t{r.bulb};
    if (tag == L"SID")
        return r.sampleID;
    return std::nullopt;
}

OutputRecord ExpandErrorTemplate(const std::wstring& templateText, const ExceptionInfo& record, bool useUSLocale) {
    CErrRecordFields fields(record);
    return ExpandTemplate(templateText, fields, useUSLocale);
}
