#pragma once

// The pairs a VI report or export leaves out (results that do not order or give no VI): counted by
// reason for the window's status pane, and each named on the error monitor once, however many
// passes and ports meet it.

#include "plugins/framework/AnalysisException.h"

#include <map>
#include <set>
#include <string>

// Why a pair is left out.
enum class VIPairFault { viscosityOrder, temperatureOrder, kv100BelowMinimum, notFinite };

// A pair left out: the failure names the failing row and tells why.
class VIPairLeftOut : public AnalysisException {
public:
    VIPairLeftOut(const ExceptionInfo& info, VIPairFault fault) : AnalysisException(info), m_fault(fault) {}
    VIPairFault fault() const { return m_fault; }

private:
    VIPairFault m_fault;
};

// Of one report or export; on its worker (settings lock).
class VIPairsLeftOut {
public:
    // A read of the window anew: what it leaves out is counted afresh.
    void countAnew() { m_counted.clear(); }
    // The pair (VIPairIdentity) is left out; true when it is to be named on the error monitor: not
    // named before by this report or export.
    bool leaveOut(const std::wstring& pair, VIPairFault fault);
    // The status after a pass: "Idle", or how many pairs were left out of the report (or export) and
    // why. In the user's language.
    std::wstring statusText(bool report) const;

private:
    std::map<std::wstring, VIPairFault> m_counted;
    std::set<std::wstring> m_named;
};
