#pragma once

// The editors of the miniPX's polymer actions (template 7008): a known-RV check standard, a solution
// and a solvent blank run. The base adds preheat (firmware 2.0 and later with the tube's preheat on),
// the target temperature of a multi-temperature instrument, refused as by the kinematic editors, the
// list of stored solvent blanks and the concentration import. A check standard or a solution needs a
// blank; a solution refuses an ARV factor of 0, which its action would refuse at the start of the run.
// As with every viscosity editor, nothing is written until every entry has been taken.

#include "minilxgui/dialogs/ViscEditor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CNumEdit;

namespace MINI_LX {

class ORVANTA_EXPORT PolyvaneEditor : public ViscEditor {
public:
    static constexpr unsigned kTemplate = 7008;
    static constexpr int kPreheat = 1143, kConcentration = 3088, kConcentrationUnit = 3124, kImport = 3160,
                         kDensity = 3085, kDensityLabel = 3187, kDensityUnit = 3116, kBlank = 1100,
                         kBlankLabel = 1101;
    static constexpr int kBlankNameLimit = 21;

    // What the concentration import dialog hands back on OK: the concentration as the edit shows it
    // and the file it came from.
    struct ImportedConcentration {
        std::wstring text, path;
    };
    // Runs the import dialog modally over the editor from the path last used; none when cancelled.
    using ConcentrationImport =
        std::function<std::optional<ImportedConcentration>(platform::ui::CWnd& editor, const std::wstring& path)>;
    // The module's import dialog; until one is registered the import button stays disabled.
    static void RegisterConcentrationImport(ConcentrationImport dialog);
    // Registers "Import Concentration" (CImportConcentration) as that dialog: the module's start-up.
    static void RegisterImportConcentrationDialog();

    PolyvaneEditor(C_Viscometer& instrument, CViscAction& action);
    ~PolyvaneEditor() override;

    // The blanks to offer: the last used first, the unity reference unless it is the last used, then
    // the stored blanks but the last used, in the archive's order.
    static std::vector<std::wstring> BlankChoices(const std::wstring& lastUsed, const std::wstring& unity,
                                                  const std::vector<std::wstring>& stored);
    // The blanks the instrument's tray is to measure, by the names they will be stored under (their
    // sample IDs), in the tray's order: a solution placed after its blank on the tray names it before
    // the archive holds it.
    static std::vector<std::wstring> TrayBlanks(C_Viscometer& instrument, const CViscAction& editing);

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    bool CheckEntries() override;
    void WriteParams() override;

    // The last used blank, the unity reference, the tray's blanks and the analysis archive's blanks
    // into the combo, the unity reference in the display language whatever language it was stored in; an archive that
    // cannot be read leaves its blanks out, without a message.
    virtual void FillBlankList();
    void OnImportConcentration();

    // The blank rule of the check standard and the solution: an empty name is refused.
    bool CheckBlank();
    // The concentration import path and the blank (the unity reference by its English name), written
    // by the check standard and the solution.
    void WriteBlank();

    std::wstring m_importPath;

private:
    std::unique_ptr<CNumEdit> m_target, m_concentration, m_density;
    bool m_celsius = true;
    double m_checkedTarget = 0;
    std::wstring m_checkedBlank;
};

// The known RV, the concentration with its import, the density and the blank.
class ORVANTA_EXPORT CRVCheckStdEditor : public PolyvaneEditor {
public:
    static constexpr int kKnownRV = 1044, kKnownLabel = 7001;
    static constexpr unsigned kStrKnownRVLabel = 3171, kStrNoBlank = 3172;

    CRVCheckStdEditor(C_Viscometer& instrument, CViscAction& action);
    ~CRVCheckStdEditor() override;

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    bool CheckEntries() override;
    void WriteParams() override;

private:
    std::unique_ptr<CNumEdit> m_known;
};

// The concentration with its import, the density, the ARV factor multiplied or divided by, and the blank.
class ORVANTA_EXPORT CRVSolutionEditor : public PolyvaneEditor {
public:
    static constexpr int kArvFactor = 3092, kArvLabel = 1127, kMultiply = 1128, kDivide = 1129;
    static constexpr unsigned kStrZeroArv = 34200;

    CRVSolutionEditor(C_Viscometer& instrument, CViscAction& action);
    ~CRVSolutionEditor() override;

protected:
    void AttachControls() override;
    void LoadParams() override;
    void ShowControls() override;
    bool CheckEntries() override;
    void WriteParams() override;

private:
    std::unique_ptr<CNumEdit> m_arv;
    double m_checkedArv = 1.0;
};

// The density only: a blank run is its own reference.
class ORVANTA_EXPORT CRVSolventEditor : public PolyvaneEditor {
public:
    using PolyvaneEditor::PolyvaneEditor;

protected:
    void LoadParams() override;
    void ShowControls() override;
    void WriteParams() override;
};

} // namespace MINI_LX
