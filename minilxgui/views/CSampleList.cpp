/*
 * Turns the samples read from a settings file into actions in the tray. RegisterImportKinds tells
 * the reader which fields each kind carries and notes whether the instrument is a polymer one;
 * ApplyImport then replaces the tray's actions row by row, and ApplyParameters uses that note to
 * choose the parameters to copy, so the kinds must be registered first. The tray lock is taken
 * anew for each row, so the tray can change between rows.
 */
#include "minilxgui/views/CSampleList.h"

#include "appcore/instruments/ViscometerInstrument.h"
#include "kincoregui/samples/SampleCommands.h"
#include "legacy/actions/TrayOfSampleActions.h"
#include "legacygui/views/SettingsFileReader.h"
#include "minilx/actions/CViscAction.h"
#include "viscocommon/CViscoException.h"

#include <mutex>

namespace MINI_LX {

namespace {
// The file's fields (the reader's bits).
constexpr std::uint32_t kId = 0x01, kBlank = 0x02, kConcentration = 0x04, kDensity = 0x08, kArvFactor = 0x10,
                        kMultiplyArv = 0x20, kKnownKV = 0x40;
constexpr std::uint32_t kAllFields =
    kId | kBlank | kConcentration | kDensity | kArvFactor | kMultiplyArv | kKnownKV;
// Kinds of a standard or low-temperature MiniLX, and of a polymer one.
constexpr int kCheckStandard = 2;
constexpr int kPolymerSample = 1, kPolymerViscosity = 4, kPolymerCheckStandard = 5;

// A parameter the action lacks under that name and type is passed over.
template <class T> void SetParam(CViscAction& action, const wchar_t* name, const T& value) {
    if (auto* param = action.Param<T>(name))
        param->value = value;
}
} // namespace

// Asks the instrument for its action 1 and compares the name; a CViscoException counts as not
// polymer.
bool CSampleList::IsPolymerInstrument() {
    try {
        std::unique_ptr<Action> first(instrument()->createAction(1));
        return first && first->getName() == kPolymerMeasurement;
    } catch (const CViscoException&) {
        return false;
    }
}

void CSampleList::RegisterImportKinds(LX_41::SettingsFileReader& reader) {
    if (!IsPolymerInstrument()) {
        reader.RegisterKind(1, kId);
        reader.RegisterKind(kCheckStandard, kId | kKnownKV);
        return;
    }
    reader.RegisterKind(kPolymerSample, kAllFields);
    reader.RegisterKind(kPolymerViscosity, kId);
    reader.RegisterKind(kPolymerCheckStandard, kId | kKnownKV);
    // Kind 1 carries other fields here than on a standard instrument, so ApplyParameters needs
    // this flag to tell them apart.
    m_polymerImport = true;
}

void CSampleList::ApplyImport(const LX_41::ImportedSamples& samples) {
    LX_41::TrayOfSampleActions* tray = this->tray();
    if (!tray || !instrument())
        return;
    int size = 0;
    {
        std::lock_guard lock(tray->Lock());
        size = tray->GetSize();
    }
    std::size_t next = 0;
    for (int row = 0; row < size; ++row) {
        const bool imported = next < samples.kinds.size();
        const int kind = imported ? samples.kinds[next] : 0;
        // The entry is used up even if the row is then skipped, which keeps row and entry numbers
        // equal. With two samples and three rows, row 2 gets kind 0 and an empty identifier.
        if (imported)
            ++next;
        std::unique_ptr<Action> replaced; // deleted with no tray lock held
        try {
            std::unique_ptr<Action> action(instrument()->createSampleAction(kind));
            std::lock_guard lock(tray->Lock());
            // The tray was unlocked after its size was read, so the row may be gone by now; a
            // running action is left in place.
            if (row >= tray->GetSize() || tray->GetAt(row)->running())
                continue;
            Action* placed = action.get();
            // In the tray first: the action takes the tube's settings as a tray sample.
            replaced = tray->Replace(row, std::move(action));
            // Imported identifiers are held to the characters a typed one may have.
            placed->setSampleID(imported
                                    ? KV_COMMONGUI::SampleCommands::acceptedID(samples.identifiers[next - 1])
                                    : std::wstring());
            // On an emptied row kind is 0, so ApplyParameters reads no entry, even where next is 0
            // and next - 1 wraps around.
            if (auto* viscosity = dynamic_cast<CViscAction*>(placed))
                ApplyParameters(*viscosity, kind, samples, next - 1);
        } catch (const CViscoException&) {
            // That sample is skipped.
        }
    }
    RefreshRows();
}

void CSampleList::ApplyParameters(CViscAction& action, int kind, const LX_41::ImportedSamples& samples,
                                  std::size_t entry) {
    // Must come before the entry's values are set, or the instrument's settings would overwrite
    // them.
    action.SyncWithInstrument(true);
    if (m_polymerImport && kind == kPolymerSample) {
        SetParam(action, L"Concentration", samples.valuesA[entry]);
        SetParam(action, L"Density", samples.valuesB[entry]);
        SetParam(action, L"BlankLastUsed", samples.referenceNames[entry]);
        SetParam(action, L"ARVFactor", samples.valuesC[entry]);
        SetParam<bool>(action, L"MultiplyARV", samples.flags[entry]);
    }
    if ((m_polymerImport && kind == kPolymerCheckStandard) || kind == kCheckStandard)
        SetParam(action, L"KnownKV", samples.valuesD[entry]);
    // A polymer row's solution and blank become the instrument's current ones.
    action.SyncWithInstrument(false);
}

} // namespace MINI_LX
