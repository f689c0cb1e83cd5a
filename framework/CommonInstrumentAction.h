#pragma once

#include "framework/CommonCommandAction.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

class IInstrumentCommand;

// An action that is a fixed list of instrument commands sent in order: the concrete action fills the
// list in LoadCommandVector, and run sends it command by command, stopping at the first failure or
// abort. The instrument's error client is registered only for the duration of run.
class ORVANTA_EXPORT CommonInstrumentAction : public CommonCommandAction {
public:
    bool disabled() const override;
    std::wstring getID() const override;
    // Ignored: instrument actions have no identifier.
    void setID(const std::wstring& id) override;
    // onActionBegin and onActionFinish come exactly once each, whatever the outcome; when the run
    // ends by an exception the error client is still unregistered, and the action thread tells the
    // watcher.
    void run(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context) override;

protected:
    CommonInstrumentAction(const ActionDescription& description, IInstrument& instrument);

    // Fills CommandVector for the coming run.
    virtual void LoadCommandVector() = 0;

    // Not locked: filled and read on the action thread.
    std::vector<std::shared_ptr<IInstrumentCommand>>& CommandVector();

private:
    void RunCommandVector(std::shared_ptr<IActionWatcher> watcher, const std::wstring& context);

    std::vector<std::shared_ptr<IInstrumentCommand>> m_commandVector;
};

} // namespace ORVANTA_CMN
