/*
 * Lists the registered test methods and turns a chosen one into an action that can run. Listing
 * joins the descriptions from the method proxies with the names users gave, while creation goes
 * from the method's internal name to its proxy, from there to the name of its action type, and
 * then to the proxy that builds the action. Both depend on earlier registration, and the internal
 * name is the key that ties the steps together.
 */
#include "kincore/KVTestActionFactory.h"

#include "framework/ArchiveFilterBase.h"
#include "framework/IAction.h"
#include "framework/IArchive.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKVTestActionProxy.h"
#include "kincore/IKVTestMethodProxy.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/ITestMethod.h"
#include "kincore/MethodNameData.h"

#include <algorithm>
#include <utility>

namespace KV_COMMON {

// The archive is looked up at each listing, not when the factory is built.
KVTestActionFactory::KVTestActionFactory()
    : m_methodNameArchive([] { return ArchiveFactory::getArchive(L"MethodNameArchive"); }) {}

KVTestActionFactory::KVTestActionFactory(MethodNameArchiveSource methodNameArchive)
    : m_methodNameArchive(std::move(methodNameArchive)) {}

// Copies hold the same proxy pointers, so the proxies must outlive them too; a registration made
// later in one factory doesn't appear in the other.
KVTestActionFactory::KVTestActionFactory(const KVTestActionFactory& other) = default;
KVTestActionFactory& KVTestActionFactory::operator=(const KVTestActionFactory& other) = default;
KVTestActionFactory::~KVTestActionFactory() = default;

void KVTestActionFactory::registerAction(const IKVTestActionProxy& proxy) {
    m_actions.emplace(proxy.actionDescription().name, &proxy);
}

void KVTestActionFactory::registerMethod(const IKVTestMethodProxy& proxy) {
    m_methods.emplace(proxy.methodDescription().name, &proxy);
}

void KVTestActionFactory::retrieveMethodDescriptions(std::vector<ORVANTA_CMN::ActionDescription>& descriptions,
                                                     const std::wstring&) const {
    ORVANTA_CMN::ArchiveDataList records;
    if (m_methodNameArchive) {
        if (const std::shared_ptr<ORVANTA_CMN::IArchive> archive = m_methodNameArchive())
            archive->retrieveData(records, ORVANTA_CMN::ArchiveFilterBase());
    }
    // The first record with the name wins, and records of another type are passed over. The
    // returned pointer leads into records, which therefore has to stay unchanged while the loop
    // below uses it.
    const auto userNameOf = [&records](const std::wstring& internalName) -> const MethodNameData* {
        for (const std::shared_ptr<ORVANTA_CMN::ArchiveDataBase>& record : records) {
            const auto* names = dynamic_cast<const MethodNameData*>(record.get());
            if (names && names->internalName() == internalName)
                return names;
        }
        return nullptr;
    };

    // With two entries already in the list and three methods, first is 2 and only positions 2 to 4
    // are sorted.
    const std::size_t first = descriptions.size();
    for (const auto& [name, proxy] : m_methods) {
        ORVANTA_CMN::ActionDescription description = proxy->methodDescription();
        if (const MethodNameData* names = userNameOf(description.name)) {
            // Only the texts shown to users come from the record. Kind and number stay the
            // method's own, so renaming doesn't move it in the list.
            description = ORVANTA_CMN::ActionDescription{
                .extraText1 = {},
                .description = names->description(),
                .extraText2 = {},
                .name = names->internalName(),
                .displayName = names->name(),
                .actionType = description.actionType,
                .number = description.number,
            };
        }
        descriptions.push_back(std::move(description));
    }
    // Entries that were in the list before the call keep their places.
    std::sort(descriptions.begin() + static_cast<std::ptrdiff_t>(first), descriptions.end(),
              [](const ORVANTA_CMN::ActionDescription& a, const ORVANTA_CMN::ActionDescription& b) {
                  // std::sort isn't stable, so methods with equal numbers may come out in either
                  // order.
                  return a.number < b.number;
              });
}

std::shared_ptr<ORVANTA_CMN::IAction> KVTestActionFactory::createAction(
    const ORVANTA_CMN::ActionDescription& method, IKinematicInstrument& instrument, std::uint8_t tubeIndex,
    const std::wstring& parameters, std::shared_ptr<ORVANTA_CMN::IArchive> archive) const {
    const auto methodProxy = m_methods.find(method.name);
    if (methodProxy == m_methods.end())
        return nullptr;
    // An unknown method has returned before the instrument is asked for a copy; an unregistered
    // action type is noticed only afterwards, and the copy is then dropped.
    std::shared_ptr<ITestMethod> testMethod = instrument.getTestMethodCopy(method, tubeIndex);
    const auto actionProxy = m_actions.find(methodProxy->second->actionDescription().name);
    if (actionProxy == m_actions.end())
        return nullptr;
    return actionProxy->second->create(instrument, std::move(testMethod), std::move(archive), tubeIndex,
                                       parameters);
}

} // namespace KV_COMMON
