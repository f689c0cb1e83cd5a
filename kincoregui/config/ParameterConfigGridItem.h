#pragma once

#include "kincoregui/config/IGridItemClient.h"
#include "platform/system/Export.h"
#include "uictrls/GridData.h"
#include "utilities/IDataTest.h"

#include <memory>
#include <string>

namespace HVXCMN {

// Accepts every text: the test of cells without a range or character rule.
class ORVANTA_EXPORT DummyDataTest : public IDataTest {
public:
    bool test(const std::wstring&, bool) override { return true; }
};

} // namespace HVXCMN

namespace KV_COMMONGUI {

// One cell of a parameter grid. It keeps the value it was built or last committed with (the
// reference), the value it shows, and an undo value set by its host; every change is reported to
// the host, which writes it into the parameter behind the cell.
class ORVANTA_EXPORT ParameterConfigGridItem : public HVXCMN::IGridItem {
public:
    ParameterConfigGridItem(const HVXCMN::GridItemData& data, HVXCMN::GridItemEditType editType,
                            IGridItemClient* client, std::wstring name, std::shared_ptr<HVXCMN::IDataTest> test,
                            std::wstring description, std::wstring rangeText);
    ~ParameterConfigGridItem() override;

    void reserved(std::shared_ptr<void>, std::shared_ptr<void>) override {}
    void setDataTest(std::shared_ptr<HVXCMN::IDataTest> test) override { m_test = std::move(test); }
    std::wstring commitData() override;
    const HVXCMN::GridItemData& data() const override { return m_current; }
    const std::wstring& name() const override { return m_name; }
    const std::wstring& description() const override { return m_description; }
    HVXCMN::GridItemEditType editType() const override { return m_editType; }
    const HVXCMN::GridItemData& previousData() const override;
    bool isModified() const override { return m_modified; }
    void setData(const HVXCMN::GridItemData& data, bool byUser) override;
    void setRangeText(const std::wstring& text) override { m_rangeText = text; }
    const std::wstring& rangeText() const override { return m_rangeText; }
    bool validate(const HVXCMN::GridItemData& data, bool final) override;
    void undo() override;
    void cellUpdated(bool) override {}

    // Cells outlive nothing: the host that built them clears the pointer before it goes.
    void detachClient() { m_client = nullptr; }

private:
    HVXCMN::GridItemData m_reference;
    HVXCMN::GridItemData m_current;
    HVXCMN::GridItemData m_undoData;
    IGridItemClient* m_client;
    bool m_modified = false;
    std::wstring m_name;
    std::wstring m_rangeText;
    std::wstring m_description;
    HVXCMN::GridItemEditType m_editType;
    std::shared_ptr<HVXCMN::IDataTest> m_test;
};

} // namespace KV_COMMONGUI
