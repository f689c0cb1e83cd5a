#pragma once

#include "framework/ConfigParameterMap.h"
#include "framework/ItemDescription.h"
#include "framework/UserAccessLevel.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TLX60 {

// One keyed table of configuration parameters, and the lock that keeps a block of values whole.
// Reply handlers on the link's thread hold lock() for the whole block they write; every reader of the
// model (getters, listings, copies) takes it too, so a half-written block is never seen. The lock is
// recursive: a holder may call any operation of the model. Parameters handed out stay valid while a
// caller holds them; reading or writing them afterwards is the caller's business, under lock().
class ORVANTA_EXPORT DataModelBase {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    DataModelBase(const DataModelBase&) = delete;
    DataModelBase& operator=(const DataModelBase&) = delete;
    virtual ~DataModelBase();

    // The entry stored under exactly this key; empty when there is none.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getParameter(const std::wstring& key) const;

    [[nodiscard]] Lock lock() const;
    // Does not wait: the result owns the lock only when it was free (or already this thread's).
    [[nodiscard]] Lock lock(std::try_to_lock_t) const;

protected:
    DataModelBase();
    // Shares another model's lock (the test methods of a bath share the bath's).
    explicit DataModelBase(std::shared_ptr<std::recursive_mutex> mutex);

    // Callers hold the lock.
    ORVANTA_CMN::ConfigParameterMap& parameterTable() { return m_parameters; }
    const ORVANTA_CMN::ConfigParameterMap& parameterTable() const { return m_parameters; }

    // The parameters whose classification is the given one (every one but "Miscellaneous" for an
    // empty text) and whose level is at most the given one, in ascending id. Callers hold the lock.
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>
    selectParameters(const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level) const;

    std::shared_ptr<std::recursive_mutex> sharedMutex() const { return m_mutex; }

    static constexpr const wchar_t* kMiscellaneous = L"Miscellaneous";

private:
    std::shared_ptr<std::recursive_mutex> m_mutex;
    ORVANTA_CMN::ConfigParameterMap m_parameters;
};

} // namespace TLX60
