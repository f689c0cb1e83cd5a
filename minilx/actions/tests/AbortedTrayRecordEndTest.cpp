// The record a MiniLX tray run leaves when the program, the session or its window aborts it after a
// sample: never the sample already stored or failed, nor the last of a tray that has finished and
// waits for its user. On the simulated lab MiniLX in virtual time; apart from the cases of a sample
// cut off, so that each program stays short.

#include "minilx/actions/tests/AbortedTrayRecordFixture.h"

namespace MINI_LX {
namespace {

using LX_41::test::AbortRecordCase;

// A sample too thick to reach the tube's sensors fails: its failed row is stored and its tube washed.
constexpr const char kFailedFirstSample[] = "AFailedSampleThenBetweenTwoSamples";
constexpr const char kFinished[] = "AFinishedTrayWaitingForItsUser";

class AbortedTrayRecordEndTest : public test::AbortedTrayRecordFixture {
protected:
    AbortedTrayRecordEndTest() { m_waitAtTrayEnd = std::string(GetParam().name) == kFinished; }
};

TEST_P(AbortedTrayRecordEndTest, NamesNoSampleDoneWithAndTheSamplesNotMeasured) {
    if (std::string(GetParam().name) == kFailedFirstSample) {
        ASSERT_NE(m_simulator, nullptr);
        m_simulator->SetSampleViscosity(1e6);
    }
    LX_41::test::ExpectAbortRecord(*m_driver, *m_services, *m_clock, GetParam());
    if (std::string(GetParam().name) == kFailedFirstSample) {
        EXPECT_TRUE(LX_41::test::FailureReported(*m_services, L"A")) << "the first sample did not fail";
    }
}

const AbortRecordCase kCases[] = {
    {kFailedFirstSample, L"updated 0", false, false,
     L"Tray 1-1 (sLX41, Viscometer 1) aborted at the end of the session. Samples not measured: 2 (B), "
     L"3 (C).",
     0},
    {kFinished, L"updated 0", false, true,
     L"Tray 1-1 (sLX41, Viscometer 1), paused, aborted at the end of the session. Every sample of the "
     L"tray was measured.",
     0, 1},
};

INSTANTIATE_TEST_SUITE_P(Runs, AbortedTrayRecordEndTest, ::testing::ValuesIn(kCases), LX_41::test::CaseName);

} // namespace
} // namespace MINI_LX
