/*
 * Specialises the CViscAction measurement for a check standard: the two protected overrides run
 * the base version first, then set the fields that differ.
 */
#include "legacy/actions/CCheckViscAction.h"

#include "legacy/record/ViscometerSettings.h"

namespace LX_41 {

CCheckViscAction::CCheckViscAction(CTrayViscometer& instrument) : CViscAction(instrument, kStrDescription) {}

// Ends the worker while this class's overrides still exist; the base destructor runs too late for
// that.
CCheckViscAction::~CCheckViscAction() { StopWorker(); }

// Answers from m_parametersSet, so SetConfigured() does not change the result.
bool CCheckViscAction::configured() {
    std::lock_guard guard(m_lock);
    return m_parametersSet;
}

void CCheckViscAction::LoadTubeDefaults(int tray) {
    CViscAction::LoadTubeDefaults(tray);
    m_parameters.knownViscosity = kDefaultKnownViscosity;
}

void CCheckViscAction::ComputeResult(Sample& sample, const DeterminationSelection* selection,
                                     const EffluxTimeList& list, const DropCriteria& criteria,
                                     ViscometerSettings& tube) {
    CViscAction::ComputeResult(sample, selection, list, criteria, tube);
    tube.samplesSinceCheck = 0;
    tube.checkStandardDate = OleDateTime::now();
}

} // namespace LX_41
