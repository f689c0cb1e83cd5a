// What the record of an aborted tray says of the sample whose wash it cut off: "stored" only where
// its row is stored; measured and waiting to be stored where the row still waits, in every language.

#include "appcore/instruments/AbortedTrays.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/tests/CoreTestEnvironment.h"
#include "appcore/tests/GroupTestDoubles.h"
#include "platform/system/Resources.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Its tray 0 cut off as the case says, at the first of two samples.
class CutInstrument : public grouptest::TestInstrument, public TrayRunDetails {
public:
    // V1 is the instrument's name in the expected texts, as in "Tray 1 (G, V1)".
    explicit CutInstrument(TrayRunCut cut) : TestInstrument(L"V1", 1, nullptr), m_cut(std::move(cut)) {}
    // The record gets the sample in progress and the cut gets a copy of the case's own. The tray
    // index is ignored, because the test asks about a single tray.
    void describeTrayRun(int, ExceptionInfo& record, TrayRunCut& cut) override {
        record.sample = 1;
        record.sampleID = L"A";
        cut = m_cut;
    }

private:
    TrayRunCut m_cut;
};

// Puts English back however the test ends. The last case runs in French, which would otherwise
// stay set for the tests that follow in the same process.
struct LanguageReset {
    ~LanguageReset() { platform::resources::setLanguageOverride("en"); }
};

TEST(AbortedTrayRecordTest, ASampleWhoseRowWaitsIsCalledMeasuredNotStored) {
    const LanguageReset reset;
    using Kind = TrayRunCut::Kind;
    // Each text is compared whole, so a change of wording or translation has to be made here too.
    // The cases vary the language, the kind of cut and whether the sample's row still waits; the
    // stored variants are checked in English.
    const struct {
        const char* language;
        Kind kind;
        bool waits;
        const wchar_t* reason;
    } cases[] = {
        {"en", Kind::wash, false,
         L"Tray 1 (G, V1) aborted at the end of the session. Sample 1 (A) is stored, but the wash after it was "
         L"cut off: the tube was not washed. Samples not measured: 2 (B)."},
        {"en", Kind::wash, true,
         L"Tray 1 (G, V1) aborted at the end of the session. Sample 1 (A) is measured and its result waits to be "
         L"stored, but the wash after it was cut off: the tube was not washed. Samples not measured: 2 (B). "
         L"Samples measured whose results still wait to be stored: 1 (A)."},
        {"ru", Kind::wash, true,
         L"Лоток 1 (G, V1) прерван по окончании сеанса. Образец 1 (A) измерен, его результат ожидает сохранения, "
         L"но промывка после него прервана: трубка не промыта. Не измерены образцы: 2 (B). Образцы, результаты "
         L"которых ещё ожидают сохранения: 1 (A)."},
        {"fr", Kind::wash, true,
         L"Plateau 1 (G, V1) interrompu à la fin de la session. L'échantillon 1 (A) est mesuré et son résultat "
         L"attend d'être enregistré, mais le lavage qui le suivait a été interrompu : le tube n'a pas été lavé. "
         L"Échantillons non mesurés : 2 (B). Échantillons mesurés dont le résultat attend encore d'être "
         L"enregistré : 1 (A)."},
        {"en", Kind::stages, false,
         L"Tray 1 (G, V1) aborted at the end of the session. Sample 1 (A): 1 of its 3 stages are stored; stages "
         L"not measured: 2, 3. The tube was not washed. Samples not measured: 2 (B)."},
        {"en", Kind::stages, true,
         L"Tray 1 (G, V1) aborted at the end of the session. Sample 1 (A): 1 of its 3 stages are measured, and "
         L"their results are not all stored yet; stages not measured: 2, 3. The tube was not washed. Samples not "
         L"measured: 2 (B). Samples measured whose results still wait to be stored: 1 (A)."},
        {"ru", Kind::stages, true,
         L"Лоток 1 (G, V1) прерван по окончании сеанса. Образец 1 (A): измерено стадий — 1 из 3, их результаты "
         L"ещё не все сохранены; не измерены стадии: 2, 3. Трубка не промыта. Не измерены образцы: 2 (B). "
         L"Образцы, результаты которых ещё ожидают сохранения: 1 (A)."},
        {"fr", Kind::stages, true,
         L"Plateau 1 (G, V1) interrompu à la fin de la session. Échantillon 1 (A) : 1 de ses 3 étapes sont "
         L"mesurées, leurs résultats ne sont pas encore tous enregistrés ; étapes non mesurées : 2, 3. Le tube "
         L"n'a pas été lavé. Échantillons non mesurés : 2 (B). Échantillons mesurés dont le résultat attend "
         L"encore d'être enregistré : 1 (A)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.kind == Kind::wash ? " wash" : " stages") +
                     (c.waits ? ", waiting" : ", stored"));
        platform::resources::setLanguageOverride(c.language);
        // Made anew for each case, so that the waiting list of one case does not carry over into
        // the next.
        TrayRunCut cut;
        cut.kind = c.kind;
        // Set for both kinds of cut, though just the stages texts show them: with 1 of 3 stages
        // done, stages 2 and 3 are listed as not measured.
        cut.stagesStored = 1;
        cut.stageCount = 3;
        // The tray's second sample was not reached, which gives "Samples not measured: 2 (B)" in
        // each English text.
        cut.notMeasured = {{2, L"B"}};
        // This list is all that separates a waiting case from a stored one. Naming sample 1, the
        // one whose wash was cut off, changes "is stored" to "is measured and its result waits to
        // be stored" and adds the closing sentence about waiting results.
        if (c.waits)
            cut.waiting = {{1, L"A"}};
        CutInstrument instrument(cut);
        EXPECT_EQ(APPCORE::abortedTrayRecord(instrument, L"G", L"1", 0).reason, c.reason);
    }
}

} // namespace
