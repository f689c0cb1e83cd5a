/*
 * Checks which identity parameters the instrument model lists, how they are found by key, and that
 * a copied parameter is detached from the model's own. The fixture forces English texts, gives the
 * model its firmware version and then builds the parameters, so each test starts from a newly
 * built model. Listings are reduced to their keys and compared as whole vectors, which makes the
 * order part of the check.
 */
#include "tlx60/model/InstrumentModel.h"

#include "framework/InstrumentAddressDataItem.h"
#include "platform/system/Resources.h"
#include "tlx60/model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ORVANTA_CMN::ItemDescription;
using TLX60::ModelTest::keysOf;

class InstrumentModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        m_model.setFirmwareVersion(1.16);
        m_model.buildParameters();
    }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    std::vector<std::wstring> list(const std::wstring& classification) const {
        std::vector<ItemDescription> items;
        m_model.configParameters(items, classification, ORVANTA_CMN::UserAccessLevel0);
        return keysOf(items);
    }

    TLX_62::InstrumentModel m_model;
};

TEST_F(InstrumentModelTest, ListsIdentityByClassification) {
    EXPECT_EQ(list(L""), (std::vector<std::wstring>{L"Instrument Address", L"Instrument ID",
                                                    L"Ethernet Port Name", L"Instrument SN"}));
    EXPECT_EQ(list(L"Instrument"),
              (std::vector<std::wstring>{L"Instrument Address", L"Instrument ID", L"Ethernet Port Name"}));
    EXPECT_EQ(list(L"HVXInstrument"), (std::vector<std::wstring>{L"Instrument SN"}));
    // A classification that no parameter carries gives an empty list; it does not fall back to the
    // full one.
    EXPECT_TRUE(list(L"Temperature").empty());

    const auto id = m_model.getParameter(L"Instrument ID");
    EXPECT_EQ(id->itemDescription().label, L"Instrument ID");
    EXPECT_EQ(id->itemDescription().classificationLabel, L"Instrument");
    EXPECT_EQ(id->acceptableValues().at(0), L"12");
    EXPECT_EQ(m_model.getParameter(L"Instrument SN")->acceptableValues().at(0), L"10");
    // Keys are matched with their case, and a miss gives a null pointer.
    EXPECT_FALSE(m_model.getParameter(L"instrument id"));
}

TEST_F(InstrumentModelTest, CopiesAreIndependent) {
    const auto address = m_model.getParameter(L"Instrument Address");
    address->setValue(L"B", false);
    const auto copy = m_model.getParameterCopy(L"Instrument Address");
    ASSERT_TRUE(copy);
    // Shared pointers compare by address, so this proves two objects even though their values
    // agree.
    EXPECT_NE(copy, address);
    EXPECT_TRUE(dynamic_cast<ORVANTA_CMN::InstrumentAddressDataItem*>(copy.get()));
    EXPECT_EQ(copy->toString(L""), L"B");
    copy->setValue(L"C", false);
    EXPECT_EQ(address->toString(L""), L"B");
    EXPECT_FALSE(m_model.getParameterCopy(L"Instrument Name"));
}

} // namespace
