/*
 * Describes the TLX-40 to the family's module code in one FamilyModule record, from which both the
 * group setup and the search for instruments are made, so the two agree on port, profile and group
 * class.
 */
#include "legacygui/tlx40/ModuleEntry.h"

#include "legacygui/ModuleEntry.h"
#include "legacygui/tlx40/CViscometerGroup.h"
#include "legacygui/tlx40/Tlx40Windows.h"

#include "legacy/tlx40/SimulatedTlx40.h"

namespace LX_40 {

namespace {

const LX_41::FamilyModule& Tlx40Module() {
    // Built once, on first use; C++ makes that initialization thread-safe.
    static const LX_41::FamilyModule module{
        "LX40", kSimulatedPort, &Tlx40Profile(), MakeSimulatedTlx40, RegisterTlx40Windows,
        LX_41::MakeFamilyGroup<CViscometerGroup>,
    };
    return module;
}

} // namespace

bool IsSimulationEnabled() { return ReadTlx40SimulateSetting(); }

LX_41::GroupSetup ModuleGroupSetup(bool simulated) { return LX_41::FamilyGroupSetup(Tlx40Module(), simulated); }

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    LX_41::CreateFamilyGroups(groups, setup, Tlx40Module());
}

} // namespace LX_40
