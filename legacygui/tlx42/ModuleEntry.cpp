/*
 * Describes the TLX-42 to the family's module code in one static record, which supplies the port,
 * profile, simulator, window registration and group maker. Both the group setup and the group
 * creation pass that same record on.
 */
#include "legacygui/tlx42/ModuleEntry.h"

#include "legacygui/ModuleEntry.h"
#include "legacygui/tlx42/CViscometerGroup.h"
#include "legacygui/tlx42/Tlx42Windows.h"

#include "legacy/tlx42/SimulatedTlx42.h"

namespace LX_42 {

namespace {

const LX_41::FamilyModule& Tlx42Module() {
    // Built once, on the first call.
    static const LX_41::FamilyModule module{
        "LX42", kSimulatedPort, &Tlx42Profile(), MakeSimulatedTlx42, RegisterTlx42Windows,
        LX_41::MakeFamilyGroup<CViscometerGroup>,
    };
    return module;
}

} // namespace

bool IsSimulationEnabled() { return ReadTlx42SimulateSetting(); }

LX_41::GroupSetup ModuleGroupSetup(bool simulated) { return LX_41::FamilyGroupSetup(Tlx42Module(), simulated); }

void CreateInstrumentGroups(ViscometerGroupArray& groups, const LX_41::GroupSetup& setup) {
    LX_41::CreateFamilyGroups(groups, setup, Tlx42Module());
}

} // namespace LX_42
