#pragma once

// The fields an error export template may name, filled from one error record: ERR (reason), DATE
// and TIME (time stamp), TECH, INSTR, ITYPE (source of the error), TRAY, TUBEID, CUP, BULB and SID
// (sample identifier). Header and footer are built from a blank record, so a date in them is the
// moment of building and a tray prints as blanks under its "%3.d" format.

#include "plugins/framework/OutputRecord.h"

#include "viscocommon/ExceptionInfo.h"

class CErrRecordFields : public TemplateFields {
public:
    // The record must outlive the fields.
    explicit CErrRecordFields(const ExceptionInfo& record) : m_record(record) {}
    std::optional<FieldValue> fieldValue(const std::wstring& tag) override;

private:
    const ExceptionInfo& m_record;
};

// The record's text for one port.
OutputRecord ExpandErrorTemplate(const std::wstring& templateText, const ExceptionInfo& record, bool useUSLocale);
