#pragma once

#include "framework/ActionDescription.h"
#include "framework/IChild.h"
#include "framework/IConfigurable.h"
#include "kincore/IMethodUserInfoRecipient.h"
#include "kincore/ITestMethod.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace KV_COMMON {

// Base of the test methods. A method holds no parameter of its own: it forwards the parameter
// operations to the parameter source the instrument driver gives it (may be empty). Copies share
// the parameter source, so a value set through a copy shows in the original; renaming a copy does
// not rename the original. Not locked.
class ORVANTA_EXPORT KVTestMethod : public virtual ITestMethod,
                                    public virtual ORVANTA_CMN::IConfigurable,
                                    public virtual ORVANTA_CMN::IChildAccessor,
                                    public virtual IMethodUserInfoRecipient {
public:
    // parameters may be empty.
    KVTestMethod(const ORVANTA_CMN::ActionDescription& description,
                 std::shared_ptr<ORVANTA_CMN::IConfigurable> parameters, bool userDefinable);
    KVTestMethod(const KVTestMethod& other);
    KVTestMethod& operator=(const KVTestMethod& other);
    ~KVTestMethod() override;

    // ITestMethod
    const ORVANTA_CMN::ActionDescription& description() const override;
    bool isUserDefinable() const override;
    // Sets the value with the decimal (not hexadecimal) reading.
    void setParameterValue(const std::wstring& key, const std::wstring& value) override;

    // IConfigurable, over the parameter source; without one nothing is listed or found.
    // Appends each non-empty classification of the parameters not yet in out, in the order met.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

    // IChildAccessor: the parameter source, whatever the name. Throws std::bad_cast when there is no
    // parameter source or it is not an IChild.
    ORVANTA_CMN::IChild& retrieveChild(const std::wstring& name) override;

    // IMethodUserInfoRecipient: ignored unless the method is user-definable. A non-empty name
    // replaces the display name and then a non-empty description the description text; an empty
    // name puts the built-in texts back. Internal name, kind and identifier never change.
    void addMethodUserInfo(const std::wstring& name, const std::wstring& description) override;

protected:
    // The description before any renaming; the base's has empty texts, kind 1 and identifier 0.
    virtual ORVANTA_CMN::ActionDescription GetOriginalMethodDescription() const;

private:
    std::shared_ptr<ORVANTA_CMN::IConfigurable> m_parameters;
    ORVANTA_CMN::ActionDescription m_description;
    bool m_userDefinable;
};

} // namespace KV_COMMON
