#include "appcore/instruments/UnwashedTubes.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>
#include <locale>

namespace APPCORE {

namespace {

namespace registry = platform::registry;

constexpr wchar_t kUnwashedTubesKey[] = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Unwashed Tubes";
constexpr unsigned kTubeNotWashedString = 540;  // "Tube not washed"
constexpr unsigned kRunUnwashedTubeString = 541; // "The tube of tray %s was not washed after sample %s ..."

// A key name of its own for each instrument of a type: no backslash splits it.
std::wstring keyName(std::wstring name) {
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return name.empty() ? std::wstring(L"-") : name;
}

std::wstring instrumentKey(ViscometerInstrument& instrument) {
    std::wstring name = instrument.getName();
    if (name.empty())
        name = instrument.getDisplayName();
    return std::wstring(kUnwashedTubesKey) + L"\\" + keyName(instrument.getType()) + L"\\" + keyName(name);
}

std::wstring trayValue(int tray) {
    return L"Tray " + std::to_wstring(tray + 1);
}

} // namespace

std::wstring recordedSampleName(int position, const std::wstring& sampleID) {
    std::wstring name = std::to_wstring(position);
    return sampleID.empty() ? name : name + L" (" + sampleID + L")";
}

void markTubeUnwashed(ViscometerInstrument& instrument, int tray, const std::wstring& sample) {
    registry::writeString(registry::kLocalMachine, instrumentKey(instrument), trayValue(tray), sample);
}

void clearTubeUnwashed(ViscometerInstrument& instrument, int tray) {
    const std::wstring path = instrumentKey(instrument);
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
    std::wstring sample;
    if (registry::readString(registry::kLocalMachine, instrumentKey(instrument), trayValue(tray), &sample) !=
        registry::kSuccess)
        return std::nullopt;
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
