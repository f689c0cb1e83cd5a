#pragma once

// The error record carried by every exception of the CViscoException family, handed to the
// instrument manager's monitors and stored in the Errors table. A plain value: copies are
// independent, except that source is copied as it is.

#include "platform/system/Export.h"
#include "viscocommon/OleDateTime.h"

#include <cstdint>
#include <string>

class ViscometerInstrument;

class ORVANTA_EXPORT ExceptionInfo {
public:
    // Numbers 0, texts empty, no source, not archived, time stamp the local time now in whole seconds.
    ExceptionInfo();
    ExceptionInfo(const ExceptionInfo&);
    ExceptionInfo& operator=(const ExceptionInfo&);
    ~ExceptionInfo();

    ViscometerInstrument* source = nullptr; // not owned; null for errors of no instrument
    std::wstring reason;                    // the text shown to the user
    std::int32_t level = 0;
    OleDateTime timestamp;
    std::wstring instrumentType;
    std::wstring instrument;
    std::int32_t tray = 0; // from 1; 0 = none
    std::wstring tubeID;
    std::int32_t sample = 0; // from 1; 0 = none
    std::int32_t bulb = 0;   // 0 = none
    std::wstring sampleID;
    std::wstring technician;
    std::int32_t auxiliary = 0; // copied with the record, never shown or stored
    bool archived = false;      // the error monitor stores the record when it receives it
    // Where the Errors table stored the record (its rowid), when it was read by a query with a
    // "rowid" column; 0 otherwise. Never stored.
    std::int64_t storedRow = 0;
};
