#pragma once

#include "kincore/ITestActionFactory.h"
#include "platform/system/Export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace KV_COMMON {

// Test-action factory over two ordered maps of registration proxies: action types by the name of
// their description, test methods by the internal name of theirs. The first registration of a name
// wins. The proxies are not owned. Registration is not locked (registering libraries register
// while they load); the other operations only read.
class ORVANTA_EXPORT KVTestActionFactory : public virtual ITestActionFactory {
public:
    // Hands out the archive that keeps the names users gave the methods; an empty result (or an
    // empty source) lists the methods under their built-in names.
    using MethodNameArchiveSource = std::function<std::shared_ptr<ORVANTA_CMN::IArchive>()>;

    // Takes the method names from the archive factory's "MethodNameArchive".
    KVTestActionFactory();
    explicit KVTestActionFactory(MethodNameArchiveSource methodNameArchive);
    KVTestActionFactory(const KVTestActionFactory& other);
    KVTestActionFactory& operator=(const KVTestActionFactory& other);
    ~KVTestActionFactory() override;

    void registerAction(const IKVTestActionProxy& proxy) override;
    void registerMethod(const IKVTestMethodProxy& proxy) override;
    // Appends every registered method, renamed by the method-name records whose internal name is
    // the method's, and sorts what it appended by identifier. The selector is not used.
    void retrieveMethodDescriptions(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                                    const std::wstring& selector) const override;
    // Looks the method up by its internal name (a renamed method is still found), takes the
    // instrument's copy of the method for the tube and has the action type of the method create the
    // action.
    std::shared_ptr<ORVANTA_CMN::IAction> createAction(const ORVANTA_CMN::ActionDescription& method,
                                                       IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                                                       const std::wstring& parameters,
                                                       std::shared_ptr<ORVANTA_CMN::IArchive> archive) const override;

private:
    std::map<std::wstring, const IKVTestActionProxy*> m_actions;
    std::map<std::wstring, const IKVTestMethodProxy*> m_methods;
    MethodNameArchiveSource m_methodNameArchive;
};

} // namespace KV_COMMON
