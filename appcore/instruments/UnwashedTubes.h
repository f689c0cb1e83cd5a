#pragma once

// Tubes left unwashed: an abort that cuts off the wash after a stored sample leaves the sample in
// the tube, and the next sample would be measured in it. The mark is kept in the data folder's
// registry (local machine, SOFTWARE\HalvexInstrument\ORVANTA\2.0\Unwashed Tubes\<type>\<location>,
// the location being the instrument's port and address as TrayRunDetails::instrumentLocation gives
// them, or its name for an instrument that cannot tell them; a value per tray naming the sample, as
// the abort's record names it), so that it outlives the program: every family sets it when its abort
// cuts a wash off and clears it when a wash of that tube has run to its end; the status windows show
// it and a Run asks first. Marks that earlier releases kept under the instrument's name move to its
// location the first time it is asked about. A mark the registry does not take (a full disk) is kept
// in the data folder's reserved marks (ReservedMarks.h), which the reads look at after the registry
// and the clear clears too. tray: the instrument's own tray number, from 0 (a tray
// has one tube). Any thread, but confirmRunOnUnwashedTube (GUI).

#include "platform/system/Export.h"

#include <optional>
#include <string>

class ViscometerInstrument;

namespace APPCORE {

// A sample as the records name it: its position (from 1) and its ID where it has one.
ORVANTA_EXPORT std::wstring recordedSampleName(int position, const std::wstring& sampleID);

// The tube holds what is left of the sample (named as recordedSampleName gives it).
ORVANTA_EXPORT void markTubeUnwashed(ViscometerInstrument& instrument, int tray, const std::wstring& sample);
// A wash of the tube has run to its end.
ORVANTA_EXPORT void clearTubeUnwashed(ViscometerInstrument& instrument, int tray);
// The sample left in the tube; none while the tube is washed.
ORVANTA_EXPORT std::optional<std::wstring> unwashedTubeSample(ViscometerInstrument& instrument, int tray);

// Called by a family just before it aborts a tray's run: when the abort cuts off the wash after a
// stored sample (as the instrument's TrayRunDetails tell), the tube is marked.
ORVANTA_EXPORT void noteTrayAbort(ViscometerInstrument& instrument, int tray);

// "Tube not washed", in the user's language, for the status windows.
ORVANTA_EXPORT std::wstring tubeNotWashedText();
// Before a Run of the tray: with the tube unwashed, asks whether to run all the same; true to go on.
ORVANTA_EXPORT bool confirmRunOnUnwashedTube(ViscometerInstrument& instrument, int tray);

} // namespace APPCORE
