#pragma once

// The sample grid of a MiniLX tray: the legacy grid, whose rows take the MiniLX's sample kinds, and
// whose ".hvx" import also fills each imported action's parameters: the known viscosity of check
// standards and, on a polymer instrument (miniPX), the polymer measurement's solution and blank.
// GUI thread.

#include "legacygui/views/CSampleList.h"

namespace MINI_LX {

class CViscAction;

class ORVANTA_EXPORT CSampleList : public LX_41::CSampleList {
public:
    // The name of action 1 of a polymer instrument.
    static constexpr const wchar_t* kPolymerMeasurement = L"miniPX Measure Polymer Viscosity Action";

    using LX_41::CSampleList::CSampleList;

    // Row r takes entry r of the file (kind, identifier and the parameters its kind carries); rows
    // past the file's samples are emptied.
    void ApplyImport(const LX_41::ImportedSamples& samples) override;
    // Set by an import on a polymer instrument, never cleared.
    bool polymerImport() const { return m_polymerImport; }

protected:
    void RegisterImportKinds(LX_41::SettingsFileReader& reader) override;

private:
    bool IsPolymerInstrument();
    // The parameters the entry's kind carries, over the instrument's current settings. Tray lock held.
    void ApplyParameters(CViscAction& action, int kind, const LX_41::ImportedSamples& samples,
                         std::size_t entry);

    bool m_polymerImport = false;
};

} // namespace MINI_LX
