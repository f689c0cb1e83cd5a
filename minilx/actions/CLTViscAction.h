#pragma once

// The base of the sample actions of a low-temperature MiniLX, which cools the sample inside the
// tube: drawn in at the 30-degree standby, the bath brought to the test temperature, the sample
// soaked, drained back and measured. Up to three soak stages (D2532) measure the same sample again
// after a further soak of their own, each stage storing its own Samples row.
//
// A level-0 instrument error inside a stage still stores that stage's row (a failed row when no
// determination was made) and the next stage follows; one in the preparation ends the stages early.
// Either way the tube is washed. Higher levels and aborts end the run as the kinematic worker does.
//
// A run stopped between its stages (Pause now) keeps the rows it stored: begun again, the action
// goes on with the first stage not stored, drawing the sample in at the standby as a first stage
// does, and washes once the last is stored.
//
// State lines carry, after the criteria fields, the target temperature, the stage count, the three
// soak times and units, skip wash, use RSD and maximum RSD; a check standard carries its known KV
// after the sample identifier.

#include "minilx/actions/CViscAction.h"

namespace MINI_LX {

class ORVANTA_EXPORT CLTViscAction : public CViscAction {
public:
    // The stages a run makes at most; a stored count outside 1-3 runs as the nearest of them.
    static constexpr int kMaxStages = D2532Params::kMaxStages;

    CLTViscAction(C_Viscometer& instrument, unsigned descriptionId, EditorKind editor);
    ~CLTViscAction() override;

    // The soak stages of the tube record (its stored count).
    static D2532Params TubeStages(C_Viscometer& instrument);
    // Also while a stopped run has stored some of its stages but not all: those left are still due.
    bool WashPending() override;
    bool StagesLeft(int& stored, int& count) override;

protected:
    // Tray samples take the criteria, wet tube and skip wash of the tube record, others neither
    // (wet tube, skip wash false); the target temperature and the stages come from the tube record.
    void LoadDefaults() override;
    void FillRunSettings(RunSettings& settings) override;
    // To the 30-degree standby on a low-temperature instrument, else to the tube's test temperature.
    void PrepareTemperature(ActionRun& run, const RunSettings& settings) override;

    // CPT with the tube's test parameters, both bulbs soaking for stage k's time and unit.
    virtual void SendStageTestParams(ActionRun& run, const D2532Params& stages, int k);
    // Draws the sample in again, soaks it for stage k and drains it back (the set point stays).
    virtual void PrepareStage(ActionRun& run, const D2532Params& stages, int k);
    // The first stage a run measures (0, or the first a stopped run left): draws the sample in at the
    // standby, cools to the test temperature, soaks for stage k, drains.
    void PrepareFirstStage(ActionRun& run, const RunSettings& settings, int k = 0);

    void Work(ActionRun& run) override;
    // The run ends with its failure: no stage is left for a later begin.
    void OnFailure(const ActionException& failure, ActionRun& run) override;

    // The fields after the sample identifier, the check standard's knownKV first.
    void WriteLTState(StateLine& line, const ViscActionParam<double>* knownKV);
    // The current line: with at least minimum fields everything up to the units; skip wash and the
    // RSD fields when the line has them. The criteria always restart from their defaults.
    void ParseLTState(const std::vector<std::wstring>& tokens, ViscActionParam<double>* knownKV,
                      std::size_t minimum);
    // The 13-, 17- and 18-field lines: the known KV in field 2 (skipped without knownKV), wet tube 3,
    // the criteria from 4, the target temperature in 17 of an 18-field line; the stages of the tube.
    void ParseOldLTState(const std::vector<std::wstring>& tokens, ViscActionParam<double>* knownKV);

    ViscActionParam<double> m_targetTemp;
    ViscActionParam<D2532Params> m_stages;

private:
    // The stages a stopped run stored, and whether each of their rows was kept; 0 once its rows are
    // all stored (what is left then is the wash) or when no run was stopped between stages.
    std::atomic<int> m_stagesStored{0};
    std::atomic<bool> m_stagesKept{true};
};

} // namespace MINI_LX
