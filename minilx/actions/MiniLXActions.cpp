#include "minilx/actions/MiniLXActions.h"

#include "legacy/actions/CBaseAction.h"
#include "minilx/actions/CCheckViscAction.h"
#include "minilx/actions/CCheckViscLTAction.h"
#include "minilx/actions/CD2532Action.h"
#include "minilx/actions/CEvacuateCupAtn.h"
#include "minilx/actions/CInstrSettingsActions.h"
#include "minilx/actions/CMeasureViscAction.h"
#include "minilx/actions/CMeasureViscLTAction.h"
#include "minilx/actions/CNullAction.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyKnownAction.h"
#include "minilx/actions/CPolyvaneAction.h"
#include "minilx/actions/CPurgeSolventLinesAtn.h"
#include "minilx/actions/CRinseAction.h"
#include "minilx/actions/CTrainSensorAction.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/protocol/MiniLXTexts.h"

#include <array>
#include <mutex>

namespace MINI_LX {

namespace {

constexpr int kTechnician = 10, kManager = 50, kService = 100;

// The stand-in of a kind whose class is not in this build.
class CListedAction : public LX_41::CBaseAction {
public:
    CListedAction(C_Viscometer& instrument, unsigned descriptionId, std::wstring name)
        : CBaseAction(instrument, descriptionId), m_descriptionId(descriptionId), m_name(std::move(name)) {}
    std::wstring getName() override { return m_name; }
    // Falls back to the fixed name when the text resource comes back empty, so the menu entry is
    // not left blank.
    std::wstring getDescription() override {
        const std::wstring text = LoadMiniLXString(m_descriptionId);
        return text.empty() ? m_name : text;
    }

private:
    const unsigned m_descriptionId;
    const std::wstring m_name;
};

// Gives every class the same plain function signature for the table, converting the pointer that
// Create returns to one of the base class.
template <class Kind> std::unique_ptr<Action> Make(C_Viscometer& instrument) { return Kind::Create(instrument); }

struct Entry {
    const wchar_t* name;
    unsigned description; // the menu text of the stand-in
    std::unique_ptr<Action> (*make)(C_Viscometer&); // the library's own class; null when above it
};

constexpr std::size_t kKinds = std::size_t(ActionKind::Count);

// Indexed by the ActionKind value, so the rows must stand in the enum's order, and a new kind
// needs its row at the same position. Too few rows would still compile, leaving null names at the
// end. CNullAction has its own lambda because its Create takes no instrument.
const std::array<Entry, kKinds> kTable{{
    {CNullAction::kName, 0, [](C_Viscometer&) -> std::unique_ptr<Action> { return CNullAction::Create(); }},
    {L"miniPX Measure Polymer Viscosity Action", 0, &Make<CPolyvaneAction>},
    {L"miniPX Measure Polymer Solvent Blank Action", 0, &Make<CPolyBlnkAction>},
    {L"miniPX Measure Polymer Known RV Action", 0, &Make<CPolyKnownAction>},
    {L"Measure Viscosity Action", 0, &Make<CMeasureViscAction>},
    {L"Check Standard", 0, &Make<CCheckViscAction>},
    {L"Rinse Tube Sample Action", 0, &Make<CRinseAction>},
    {L"Demo Viscosity Action", 592, nullptr},
    {L"Measure Viscosity LT Action", 0, &Make<CMeasureViscLTAction>},
    {L"Check LT Standard", 0, &Make<CCheckViscLTAction>},
    {L"D2532 Action", 0, &Make<CD2532Action>},
    {L"MiniLX Print Settings", 614, nullptr},
    {L"Print Calibration Action", 618, nullptr},
    {L"MiniLX Instrument Settings", 0, &Make<CSaveInstrAction>},
    {L"MiniLX Instrument Settings", 0, &Make<CLoadInstrAction>},
    {L"General Configuration", 603, nullptr},
    {L"Tube Configuration", 606, nullptr},
    {L"LT Tube Configuration", 606, nullptr},
    {L"Test Configuration", 607, nullptr},
    {L"Wash Configuration", 608, nullptr},
    {L"Advanced Configuration", 600, nullptr},
    {L"Calibration Action", 613, nullptr},
    {L"MiniLX Setup", 601, nullptr},
    {L"Wash Tube Action", 0, &Make<CWashAction>},
    {L"Train Sensors Action", 0, &Make<CTrainSensorAction>},
    {L"Purge Solvent Lines Action", 0, &Make<CPurgeSolventLinesAtn>},
    {L"Evacuate Sample Cup Action", 0, &Make<CEvacuateCupAtn>},
    {L"MiniLX Monitor Action", 612, nullptr},
    {L"Wash Tubes Service", 610, nullptr},
    {L"Create Solvent Blanks", 591, nullptr},
    {L"Solvent Blank Information", 590, nullptr},
    {L"Motor Control Service", 596, nullptr},
    {L"Simulator Service", 611, nullptr},
    {L"MiniLX Adjust Vacuum Action", 3014, nullptr},
    {L"Calibrate Temperature", 599, nullptr},
    {L"Zero Temperature Offsets", 598, nullptr},
    {L"Train Sensors Service", 617, nullptr},
    {L"Security Level Configuration", 619, nullptr},
    {L"MiniLX Set Bits Action", 605, nullptr},
}};

std::mutex& MakersLock() {
    static std::mutex lock;
    return lock;
}

// Built on first use, so a registration made during another file's static initialisation finds the
// array ready. Hold MakersLock around each access.
std::array<ActionMaker, kKinds>& Makers() {
    static std::array<ActionMaker, kKinds> makers;
    return makers;
}

// Does no range check; callers test the kind against kKinds first.
const Entry& EntryOf(ActionKind kind) { return kTable[std::size_t(kind)]; }

} // namespace

std::wstring ActionKindName(ActionKind kind) {
    // The cast to an unsigned type turns a negative value into a huge one, so this single
    // comparison rejects both ends, and Count too.
    return std::size_t(kind) < kKinds ? EntryOf(kind).name : L"";
}

void RegisterMiniLXAction(ActionKind kind, ActionMaker maker) {
    if (std::size_t(kind) >= kKinds)
        return;
    std::lock_guard guard(MakersLock());
    Makers()[std::size_t(kind)] = std::move(maker);
}

std::unique_ptr<Action> CreateActionOfKind(C_Viscometer& instrument, ActionKind kind) {
    if (std::size_t(kind) >= kKinds)
        return nullptr;
    // The maker is copied under the lock but called after its release. It may therefore register
    // or create other actions without locking the mutex twice, and a replacement from another
    // thread cannot destroy the function while it runs.
    ActionMaker maker;
    {
        std::lock_guard guard(MakersLock());
        maker = Makers()[std::size_t(kind)];
    }
    if (maker)
        return maker(instrument);
    const Entry& entry = EntryOf(kind);
    if (entry.make)
        return entry.make(instrument);
    return std::make_unique<CListedAction>(instrument, entry.description, entry.name);
}

MenuModel MenuModel::Of(C_Viscometer& instrument) {
    std::uint8_t a = 0;
    {
        // One read under the data lock, so the three flags below come from the same state of the
        // instrument.
        std::lock_guard lock(instrument.Data());
        a = instrument.Data().flagsA;
    }
    MenuModel model;
    model.polymer = a & C_Viscometer::kFlagAPolymer;
    model.lowTemperature = a & C_Viscometer::kFlagALowTemperature;
    model.motorTray = a & C_Viscometer::kFlagAMotorTray;
    model.simulated = instrument.IsSimulated();
    return model;
}

int MenuModel::SampleCount(int level) const {
    // The service level gets one more entry, except on a low-temperature model. A plain model
    // gives 3 + 1 = 4 to a technician and 3 + 2 = 5 to a service user; a polymer model gives 7 and
    // 8.
    return (polymer ? 6 : 3) + (level == kService && !lowTemperature ? 2 : 1);
}

// Lengths of prefixes of ConfigKinds, whose 11 entries are the service user's count. A level other
// than 50 or 100 counts as a technician's.
int MenuModel::ConfigCount(int level) const { return level == kManager ? 10 : level == kService ? 11 : 4; }

int MenuModel::ServiceCount(int level) const {
    // Must follow ServiceKinds: the optional kinds add to every level's count because they stand
    // before the last six. With simulation, tray and polymer a technician has 1 + 2 + 1 + 2 = 6
    // entries and a manager 1 + 8 + 1 + 2 = 12, the whole list.
    return (simulated ? 1 : 0) + (level == kManager || level == kService ? 8 : 2) + (motorTray ? 1 : 0) +
           (polymer ? 2 : 0);
}

std::vector<ActionKind> MenuModel::SampleKinds(int level) const {
    using K = ActionKind;
    std::vector<ActionKind> kinds;
    // Low temperature is tested first, so it wins when the polymer flag is set too. DemoVisc
    // stands last in the other two lists because the cut below drops it for those who are not
    // service users.
    if (lowTemperature)
        kinds = {K::Null, K::MeasureViscLT, K::CheckViscLT, K::D2532};
    else if (polymer)
        kinds = {K::Null, K::Polyvane, K::PolyBlank, K::PolyKnown, K::MeasureVisc, K::CheckVisc, K::Rinse, K::DemoVisc};
    else
        kinds = {K::Null, K::MeasureVisc, K::CheckVisc, K::Rinse, K::DemoVisc};
    // The minimum keeps resize from padding the list with Null kinds. With both the
    // low-temperature and polymer flags the count is at least 7, but the list has only 4 kinds.
    kinds.resize(std::min(kinds.size(), std::size_t(SampleCount(level))));
    return kinds;
}

std::vector<ActionKind> MenuModel::ConfigKinds() const {
    using K = ActionKind;
    // The first four are a technician's, the next six a manager's and Setup a service user's, so
    // moving an entry across those borders changes its default security.
    return {K::PrintConfig, K::PrintCal,   K::SaveInstr,  K::LoadInstr,   K::GenConfig, lowTemperature ? K::TubeConfigLT : K::TubeConfig,
            K::TestConfig,  K::WashConfig, K::AdvConfig, K::Calibration, K::Setup};
}

std::vector<ActionKind> MenuModel::ServiceKinds() const {
    using K = ActionKind;
    // The optional kinds go in between these two and the fixed six, inside the technician's part
    // of the list. SetBits must stay last, because DefaultServiceSecurities fixes the level of the
    // last manager's entry.
    std::vector<ActionKind> kinds{K::MonitorSvc, K::WashSvc};
    if (polymer)
        kinds.insert(kinds.end(), {K::PVSolventBlankSvc, K::SolventBlankInfoSvc});
    if (motorTray)
        kinds.push_back(K::MotorControlSvc);
    if (simulated)
        kinds.push_back(K::Simulator);
    kinds.insert(kinds.end(), {K::AdjustVacuum, K::CalTemp, K::ZeroCalTemp, K::TrainSensorSvc, K::SecurityLevel, K::SetBits});
    return kinds;
}

std::vector<ActionKind> MenuModel::MaintenanceKinds() {
    using K = ActionKind;
    return {K::Wash, K::TrainSensors, K::PurgeSolventLines, K::EvacuateCup};
}

namespace {

// The first entries up to the technician's count are a technician's; those up to the manager's count
// a manager's and changeable (but the last of them when it stays fixed); the rest a service user's.
std::vector<LX_41::CActionSecurity> DefaultTable(const std::vector<ActionKind>& kinds, int technician, int manager,
                                                 bool lastManagerFixed) {
    std::vector<LX_41::CActionSecurity> table;
    for (ActionKind kind : kinds) {
        const int i = int(table.size());
        // For the Configure table, with 4 and 10, indexes 0 to 3 get level 10, 4 to 9 get level 50
        // and index 10 gets level 100.
        const int level = i < technician ? kTechnician : i < manager ? kManager : kService;
        const bool fixed = lastManagerFixed && i == manager - 1;
        table.push_back({ActionKindName(kind), level, level == kManager && !fixed});
    }
    return table;
}

} // namespace

std::vector<LX_41::CActionSecurity> MenuModel::DefaultConfigSecurities() const {
    return DefaultTable(ConfigKinds(), ConfigCount(kTechnician), ConfigCount(kManager), false);
}

std::vector<LX_41::CActionSecurity> MenuModel::DefaultServiceSecurities() const {
    // The last manager's entry, the output bits, stays a manager's.
    return DefaultTable(ServiceKinds(), ServiceCount(kTechnician), ServiceCount(kManager), true);
}

} // namespace MINI_LX
