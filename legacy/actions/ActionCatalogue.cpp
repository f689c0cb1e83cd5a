#include "legacy/actions/ActionCatalogue.h"

#include "legacy/actions/CAdvanceTrayAction.h"
#include "legacy/actions/CCheckViscAction.h"
#include "legacy/actions/CInstrSettingsActions.h"
#include "legacy/actions/CMeasureViscAction.h"
#include "legacy/actions/CNullAction.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/actions/CWashAction.h"
#include "viscocommon/InvalidException.h"

#include <array>
#include <map>
#include <mutex>

namespace LX_41 {

namespace {

// An action whose class the module does not have yet: it bears its name and menu text, runs without
// a window and reports no result, so a tray run pauses after it instead of counting it as measured.
class CListedAction : public CBaseAction {
public:
    CListedAction(CTrayViscometer& instrument, unsigned descriptionId, std::wstring name)
        : CBaseAction(instrument, descriptionId), m_name(std::move(name)) {}
    std::wstring getName() override { return m_name; }

private:
    std::wstring m_name;
};

struct Entry {
    const wchar_t* name;
    unsigned description; // string resource; 0 for the placeholder
};

// The position in this table is the action's number, so a row moved or inserted would give other
// actions' names to the ids in the header and to cases 5 and 6 below.
constexpr std::array<Entry, kActionCount> kTable{{
    {L"Null Action", 0},
    {L"Measure Viscosity Action", 604},
    {L"Check Standard", 602},
    {L"LX41 Print Settings", 614},
    {L"Print Calibration Action", 618},
    {L"LX41 Instrument Settings", 615},
    {L"LX41 Instrument Settings", 616},
    {L"General Configuration", 603},
    {L"Tube Configuration", 606},
    {L"Test Configuration", 607},
    {L"Wash Configuration", 608},
    {L"Advanced Configuration", 600},
    {L"Calibration Action", 613},
    {L"Energy Saver Configuration", 619},
    {L"LX41 Setup", 601},
    {L"LX41 Monitor Action", 612},
    {L"Wash Tubes Service", 610},
    {L"Security Level Configuration", 617},
    {L"Wash Tube Action", 609},
    {L"Advance Tray Action", 611},
}};

// The order in which a name is looked up.
constexpr std::array<int, kActionCount> kSearchOrder{0, 1, 2, 7, 8, 10, 11, 9, 18, 16, 19, 15, 12, 3, 4, 14, 5, 6, 17, 13};

std::mutex& MakersLock() {
    static std::mutex lock;
    return lock;
}

using ModelMakers = std::array<CatalogueMaker, kActionCount>;

// Built at the first call, so a module may register while its own static objects are still being
// set up. Callers hold MakersLock.
std::map<std::wstring, ModelMakers>& Makers() {
    static std::map<std::wstring, ModelMakers> makers;
    return makers;
}

} // namespace

void RegisterCatalogueAction(const std::wstring& model, int id, CatalogueMaker maker) {
    if (id < 0 || id >= kActionCount)
        return;
    std::lock_guard guard(MakersLock());
    // The first registration for a model creates its row of 20 empty makers; the numbers left
    // empty keep the built-in choice.
    Makers()[model][std::size_t(id)] = std::move(maker);
}

std::wstring CatalogueName(int id) { return id >= 0 && id < kActionCount ? kTable[std::size_t(id)].name : L""; }

int CatalogueIdByName(const std::wstring& name) {
    // Numbers 5 and 6 share a name and 5 stands earlier in the order, so 6 can be reached by
    // number but not by name.
    for (int id : kSearchOrder)
        if (name == kTable[std::size_t(id)].name)
            return id;
    return -1;
}

std::unique_ptr<Action> CreateCatalogueAction(CTrayViscometer& instrument, int id) {
    if (id >= 0 && id < kActionCount) {
        // The maker is copied under the lock and called after its release, since it may take long
        // or register a maker itself, which would deadlock on this non-recursive lock.
        CatalogueMaker maker;
        {
            std::lock_guard guard(MakersLock());
            const auto found = Makers().find(instrument.Profile().model);
            if (found != Makers().end())
                maker = found->second[std::size_t(id)];
        }
        if (maker)
            return maker(instrument);
    }
    switch (id) {
    case kNullActionId:
        return std::make_unique<CNullAction>();
    case kMeasureId:
        return std::make_unique<CMeasureViscAction>(instrument);
    case kCheckStandardId:
        return std::make_unique<CCheckViscAction>(instrument);
    case kWashId:
        return std::make_unique<CWashAction>(instrument);
    case 5:
        return std::make_unique<CSaveInstrAction>(instrument);
    case 6:
        return std::make_unique<CLoadInstrAction>(instrument);
    case kAdvanceTrayId:
        return std::make_unique<CAdvanceTrayAction>(instrument);
    default:
        if (id < 0 || id >= kActionCount)
            throw InvalidException();
        return std::make_unique<CListedAction>(instrument, kTable[std::size_t(id)].description,
                                               kTable[std::size_t(id)].name);
    }
}

} // namespace LX_41
