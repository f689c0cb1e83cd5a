/*
 * Follows an instrument's error from the logger to the monitors: a filled ErrorInfo goes into
 * logError, and a monitor registered with the instrument manager receives it as an ExceptionInfo,
 * whose fields are then compared with the input. The logger is given its instrument first, because
 * the record has to name it as the source, and the monitor is registered before the error is
 * logged so that it is there to receive it.
 */
#include "tlx60gui/InterimErrorLogger.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "framework/ErrorInfo.h"
#include "viscocommon/ExceptionInfo.h"

#include "ModuleTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

// Keeps copies of the records the instrument manager passes on while it is registered.
class Records : public ViscometerArrayMonitor {
public:
    // The vector is declared before m_handle, so it already exists when addMonitor makes this
    // object reachable.
    Records() : m_handle(GetInstrumentManager()->addMonitor(this)) {}
    ~Records() override { GetInstrumentManager()->removeMonitor(m_handle); }
    // Stores a copy, so the test can read the record after logError returns, whatever becomes of
    // the pointer.
    void onError(ExceptionInfo* record) override { records.push_back(*record); }
    void onArrayChanged(ViscometerGroupArray*) override {}
    std::vector<ExceptionInfo> records;

private:
    int m_handle;
};

TEST(InterimErrorLoggerTest, AnInstrumentsErrorReachesTheMonitorsMarkedForStorage) {
    moduletest::Instrument instrument;
    TLX60::InterimErrorLogger logger;
    logger.setInstrument(&instrument);
    auto error = std::make_shared<ORVANTA_CMN::ErrorInfo>();
    error->timeStamp = boost::posix_time::ptime(boost::gregorian::date(2026, 3, 4), boost::posix_time::hours(5));
    error->level = HVXCMN::HVXLevel2;
    error->message = L"An operation was requested on a bath that is already in use.";
    error->instrumentType = L"TLX62";
    error->instrumentID = L"Simulator0";
    error->sampleID = L"Oil 1";
    error->technician = L"Manager";
    error->tray = 1;
    error->sample = 3;
    error->auxNumber = 77;

    Records seen;
    logger.logError(error);
    // Ends the test on a missing record, since front() needs a non-empty vector; a record
    // delivered twice fails here too.
    ASSERT_EQ(seen.records.size(), 1u);
    const ExceptionInfo& record = seen.records.front();
    EXPECT_EQ(record.source, &instrument);
    EXPECT_EQ(record.reason, error->message);
    EXPECT_EQ(record.level, 2);
    EXPECT_EQ(record.timestamp.toPtime(), error->timeStamp);
    EXPECT_EQ(record.instrumentType, L"TLX62");
    EXPECT_EQ(record.instrument, L"Simulator0");
    EXPECT_EQ(record.tray, 1);
    EXPECT_EQ(record.sample, 3);
    EXPECT_EQ(record.sampleID, L"Oil 1");
    EXPECT_EQ(record.technician, L"Manager");
    EXPECT_EQ(record.auxiliary, 77);
    EXPECT_TRUE(record.tubeID.empty());
    EXPECT_TRUE(record.archived);
}

} // namespace
