#pragma once

// The Samples table of samples.mdb. Every operation blocks its caller until the database thread
// has done the work; the records and arrays passed belong to the caller and must not be touched
// meanwhile. Failures throw ArchiveException with the archive's read or write message.
// Handed out by GetSampleArchive; lives until the process ends.

#include "platform/system/Export.h"

#include <cstddef>
#include <string>

class ArrayOfSamples;
class Guid;
class Sample;
class SampleArchiveFilter;

class ORVANTA_EXPORT SampleArchive {
public:
    // Appends the rows of the filter's query (all rows without a filter), at most 10,000, in the
    // query's order; out is not emptied first. Returns nonzero. A query that matches nothing is no
    // failure. Rows appended before a failure stay in out.
    virtual int retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) = 0;
    // Inserts the sample's row, or overwrites the row with its sample GUID. Returns kStored, or
    // kWaiting when the database does not take it for now (its disk is full, another program keeps
    // it locked, its file is gone for a while: anything but the table's refusal of the row itself,
    // which throws): the row is then kept, also in a file beside the database where it can be, and
    // stored in order as soon as the database takes rows again; the error monitor is told both.
    virtual int storeSample(Sample* sample) = 0;
    static constexpr int kStored = 1;
    static constexpr int kWaiting = 2;
    // For a sample whose row waits to be stored, the user's text saying so and why ("waits to be
    // stored: ..."); empty once it is stored, and for any other sample. Any thread; does not wait
    // for the database.
    virtual std::wstring whyItWaits(const Guid& /*sample*/) { return {}; }
    // Whether the sample's row waits in memory only: neither the database nor the file beside it
    // took it, so the program's end would lose it. A tray holds its next sample while its last row
    // is so; the instrument manager's monitors are told once it is on disk. Any thread; does not
    // wait for the database.
    virtual bool waitsInMemoryOnly(const Guid& /*sample*/) { return false; }
    // How many rows wait in memory only: closing the program asks first while there are any.
    virtual std::size_t rowsInMemoryOnly() { return 0; }
    // Stores each sample in order as storeSample would; nonzero when at least one was stored.
    // Storing none, an empty array included, is a failure.
    virtual int storeSamples(ArrayOfSamples* samples) = 0;
    virtual ~SampleArchive() = default;
};

extern "C" ORVANTA_EXPORT SampleArchive* GetSampleArchive();
