// The record a MiniLX tray run leaves when the program, the session or its window aborts it while a
// sample is measured or washed: what the abort cuts off (the measurement, or the wash after the
// stored sample) and the samples not measured. On the simulated lab MiniLX in virtual time.

#include "minilx/actions/tests/AbortedTrayRecordFixture.h"

namespace MINI_LX {
namespace {

using LX_41::test::AbortRecordCase;

class AbortedTrayRecordTest : public test::AbortedTrayRecordFixture {};

TEST_P(AbortedTrayRecordTest, NamesWhatTheAbortCutsOffAndTheSamplesNotMeasured) {
    LX_41::test::ExpectAbortRecord(*m_driver, *m_services, *m_clock, GetParam());
}

const AbortRecordCase kCases[] = {
    {"PausedInAMeasurement", L"begun 0", true, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. The measurement of "
     L"sample 1 (A) was cut off. Samples not measured: 2 (B), 3 (C).",
     1},
    {"PausedInTheWashAfterAStoredSample", L"row A", true, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. Sample 1 (A) is "
     L"stored, but the wash after it was cut off: the tube was not washed. Samples not measured: 2 "
     L"(B), 3 (C).",
     1},
    {"RunningInTheWashAfterAStoredSample", L"status 0 Wash Solvent A - (1)", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Sample 1 (A) is stored, but "
     L"the wash after it was cut off: the tube was not washed. Samples not measured: 2 (B), 3 (C).",
     1},
    {"RunningInTheWashAfterASampleWhoseRowWaits", L"status 0 Wash Solvent A - (1)", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Sample 1 (A) is measured and its "
     L"result waits to be stored, but the wash after it was cut off: the tube was not washed. Samples not "
     L"measured: 2 (B), 3 (C). "
     L"Samples measured whose results still wait to be stored: 1 (A).",
     1, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, AbortedTrayRecordTest, ::testing::ValuesIn(kCases), LX_41::test::CaseName);

} // namespace
} // namespace MINI_LX
