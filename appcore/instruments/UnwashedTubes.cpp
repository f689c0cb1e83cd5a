#include "appcore/instruments/UnwashedTubes.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/ReservedMarks.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <mutex>
#include <utility>
#include <vector>

namespace APPCORE {

namespace {

namespace registry = platform::registry;

constexpr wchar_t kUnwashedTubesKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Unwashed Tubes";
constexpr unsigned kTubeNotWashedString = 540;  // "Tube not washed"
constexpr unsigned kRunUnwashedTubeString = 541; // "The tube of tray %s was not washed after sample %s ..."

// The marks are read by the status windows while a tray's thread sets or clears them: the move of
// the marks an older release kept must not run beside a change.
std::mutex& marksLock() {
    static std::mutex lock;
    return lock;
}

// A key name of its own for each instrument of a type: no backslash splits it.
std::wstring keyName(std::wstring name) {
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return name.empty() ? std::wstring(L"-") : name;
}

std::wstring typeKey(ViscometerInstrument& instrument) {
    return std::wstring(kUnwashedTubesKey) + L"\\" + keyName(instrument.getType());
}

// Where releases before this one kept an instrument's marks: under its name, which two instruments
// of a type may share and a rename changes.
std::wstring nameKey(ViscometerInstrument& instrument) {
    std::wstring name = instrument.getName();
    if (name.empty())
        name = instrument.getDisplayName();
    return typeKey(instrument) + L"\\" + keyName(name);
}

// Under the instrument's port and address, which no other instrument shares; under its name for an
// instrument that cannot tell them.
std::wstring instrumentKey(ViscometerInstrument& instrument) {
    auto* details = dynamic_cast<TrayRunDetails*>(&instrument);
    const std::wstring location = details ? details->instrumentLocation() : std::wstring();
    return location.empty() ? nameKey(instrument) : typeKey(instrument) + L"\\" + keyName(location);
}

std::wstring trayValue(int tray) {
    return L"Tray " + std::to_wstring(tray + 1);
}

// A mark the registry did not take (a full disk) is kept in the room set aside for such marks, under
// the instrument's key and tray.
constexpr char kReservedKind[] = "Unwashed Tube";

std::wstring reservedKey(const std::wstring& path, int tray) {
    return path + L"\\" + trayValue(tray);
}

// Moves the marks an older release kept under the instrument's name to its key, once: the old key
// goes with them. A mark already under the new key stays as it is. Marks lock held.
void moveMarksKeptByName(ViscometerInstrument& instrument, const std::wstring& path) {
    const std::wstring old = nameKey(instrument);
    if (old == path)
        return;
    registry::UniqueKey key;
    {
        registry::Key opened = nullptr;
        if (registry::openKey(registry::kLocalMachine, old, registry::kKeyRead, &opened) != registry::kSuccess)
            return;
        key.reset(opened);
    }
    std::vector<std::pair<std::wstring, std::wstring>> marks;
    std::wstring name;
    for (std::uint32_t index = 0; registry::enumValue(key.get(), index, &name) == registry::kSuccess; ++index) {
        std::wstring sample;
        if (registry::readString(registry::kLocalMachine, old, name, &sample) == registry::kSuccess)
            marks.emplace_back(name, sample);
    }
    key.reset();
    // One store: a crash leaves the marks where they were or where they go, never nowhere.
    registry::Batch batch;
    for (const auto& [tray, sample] : marks) {
        std::wstring kept;
        if (registry::readString(registry::kLocalMachine, path, tray, &kept) != registry::kSuccess &&
            registry::writeString(registry::kLocalMachine, path, tray, sample) != registry::kSuccess)
            return;
    }
    registry::deleteTree(registry::kLocalMachine, old);
    batch.commit();
}

// The instrument's key, with the marks an older release kept under its name moved there.
std::wstring currentKey(ViscometerInstrument& instrument) {
    const std::wstring path = instrumentKey(instrument);
    moveMarksKeptByName(instrument, path);
    return path;
}

} // namespace

std::wstring recordedSampleName(int position, const std::wstring& sampleID) {
    std::wstring name = std::to_wstring(position);
    return sampleID.empty() ? name : name + L" (" + sampleID + L")";
}

void markTubeUnwashed(ViscometerInstrument& instrument, int tray, const std::wstring& sample) {
    std::lock_guard lock(marksLock());
    const std::wstring path = currentKey(instrument);
    if (registry::writeString(registry::kLocalMachine, path, trayValue(tray), sample) != registry::kSuccess)
        ReservedMarks::instance().set(kReservedKind, reservedKey(path, tray), sample);
}

void clearTubeUnwashed(ViscometerInstrument& instrument, int tray) {
    std::lock_guard lock(marksLock());
    const std::wstring path = currentKey(instrument);
    ReservedMarks& reserved = ReservedMarks::instance();
    if (reserved.find(kReservedKind, reservedKey(path, tray)))
        reserved.clear(kReservedKind, reservedKey(path, tray));
    std::wstring stored;
    // Read first: a wash that leaves a clean tube clean changes no file.
    if (registry::readString(registry::kLocalMachine, path, trayValue(tray), &stored) != registry::kSuccess)
        return;
    registry::Key key = nullptr;
    if (registry::openKey(registry::kLocalMachine, path, registry::kKeySetValue, &key) != registry::kSuccess)
        return;
    registry::deleteValue(key, trayValue(tray));
    registry::closeKey(key);
}

std::optional<std::wstring> unwashedTubeSample(ViscometerInstrument& instrument, int tray) {
    std::lock_guard lock(marksLock());
    const std::wstring path = currentKey(instrument);
    std::wstring sample;
    if (registry::readString(registry::kLocalMachine, path, trayValue(tray), &sample) != registry::kSuccess)
        return ReservedMarks::instance().find(kReservedKind, reservedKey(path, tray));
    return sample;
}

void noteTrayAbort(ViscometerInstrument& instrument, int tray) {
    auto* details = dynamic_cast<TrayRunDetails*>(&instrument);
    if (!details)
        return;
    ExceptionInfo record;
    TrayRunCut cut;
    details->describeTrayRun(tray, record, cut);
    // A low-temperature position stopped between its stages leaves its sample in the tube too.
    if (cut.kind == TrayRunCut::Kind::wash || cut.kind == TrayRunCut::Kind::stages)
        markTubeUnwashed(instrument, tray, recordedSampleName(record.sample, record.sampleID));
}

std::wstring tubeNotWashedText() {
    return LoadCoreString(kTubeNotWashedString);
}

bool confirmRunOnUnwashedTube(ViscometerInstrument& instrument, int tray) {
    const std::optional<std::wstring> sample = unwashedTubeSample(instrument, tray);
    if (!sample)
        return true;
    std::wstring name = instrument.getTrayName(tray);
    if (name.empty())
        name = std::to_wstring(tray + 1);
    const std::wstring text =
        platform::format::formatW(std::locale::classic(), LoadCoreString(kRunUnwashedTubeString), name, *sample);
    namespace ui = platform::ui;
    return ui::AfxMessageBox(text, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) == ui::IDYES;
}

} // namespace APPCORE
