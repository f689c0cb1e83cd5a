/*
 * Checks how tube types are registered with a factory and then created or listed by identifier.
 * Small proxies join each concrete tube class to the factory: one call supplies the description,
 * the other the tube object. The fixture registers eight proxies in mixed order before each test,
 * and the tests then look at the created tubes, the order of the list, duplicate identifiers,
 * copying and assignment. Display texts depend on the language override, so the fixture sets
 * English first and clears the override afterwards.
 */
#include "kincore/KVTubeTypeFactory.h"

#include "kincore/IKVTubeTypeProxy.h"
#include "kincore/SingleBulb15KThermalUbbelohde.h"
#include "kincore/SingleBulb2KThermalUbbelohde.h"
#include "kincore/SingleBulbOpticalUbbelohde.h"
#include "kincore/SingleBulbOpticalVeltra.h"
#include "kincore/TwoBulb15KThermalUbbelohde.h"
#include "kincore/TwoBulb15KThermalVeltra.h"
#include "kincore/TwoBulb2KThermalUbbelohde.h"
#include "kincore/TwoBulbOpticalUbbelohde.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace KV_COMMON;

// Forwards to the static functions of TubeType, so one template serves all eight tube classes. A
// class used here must offer both tubeTypeDescription() and create().
template <class TubeType> class TubeTypeProxy : public IKVTubeTypeProxy {
public:
    TubeTypeDescription description() const override { return TubeType::tubeTypeDescription(); }
    std::shared_ptr<ITubeType> create() const override { return TubeType::create(); }
};

// Registers under an existing identifier, to show that the first registration wins.
class ImpostorProxy : public IKVTubeTypeProxy {
public:
    // Claims identifier 3, which kProxy3 also uses, but under another name. If the later
    // registration replaced the earlier one, the name read back would be Impostor.
    TubeTypeDescription description() const override {
        return TubeTypeDescription(L"x", L"Impostor", L"y", 3);
    }
    std::shared_ptr<ITubeType> create() const override { return TwoBulb15KThermalVeltra::create(); }
};

// The proxies have static storage duration and therefore outlive the factory of every test that
// registers them.
const TubeTypeProxy<TwoBulb15KThermalUbbelohde> kProxy1;
const TubeTypeProxy<SingleBulb15KThermalUbbelohde> kProxy2;
const TubeTypeProxy<SingleBulbOpticalUbbelohde> kProxy3;
const TubeTypeProxy<TwoBulbOpticalUbbelohde> kProxy4;
const TubeTypeProxy<TwoBulb2KThermalUbbelohde> kProxy5;
const TubeTypeProxy<SingleBulb2KThermalUbbelohde> kProxy6;
const TubeTypeProxy<TwoBulb15KThermalVeltra> kProxy7;
const TubeTypeProxy<SingleBulbOpticalVeltra> kProxy8;
const ImpostorProxy kImpostor;

class KVTubeTypeFactoryTest : public ::testing::Test {
protected:
    // The casts give the braced list one element type; the proxies are of unrelated template
    // instances, from which the loop could not deduce a common type.
    void SetUp() override {
        platform::resources::setLanguageOverride("en");
        // Out of order on purpose: the factory lists by identifier.
        for (const IKVTubeTypeProxy* proxy :
             {static_cast<const IKVTubeTypeProxy*>(&kProxy8), static_cast<const IKVTubeTypeProxy*>(&kProxy3),
              static_cast<const IKVTubeTypeProxy*>(&kProxy1), static_cast<const IKVTubeTypeProxy*>(&kProxy5),
              static_cast<const IKVTubeTypeProxy*>(&kProxy2), static_cast<const IKVTubeTypeProxy*>(&kProxy7),
              static_cast<const IKVTubeTypeProxy*>(&kProxy4), static_cast<const IKVTubeTypeProxy*>(&kProxy6)})
            m_factory.registerTubeType(*proxy);
    }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    KVTubeTypeFactory m_factory;
};

TEST_F(KVTubeTypeFactoryTest, CreatesEachRegisteredType) {
    const struct {
        std::uint16_t typeID;
        const wchar_t* internalName;
        std::uint8_t sensors;
        TubeSensorType sensorType;
        const wchar_t* description;
    } cases[] = {
        {1, L"Two Bulb 15K Thermal Ubbelohde", 3, TubeSensor15KThermal,
         L"Ubbelohde tube with 15K thermal sensors and 2 bulbs."},
        {2, L"Single Bulb 15K Thermal Ubbelohde", 2, TubeSensor15KThermal,
         L"Ubbelohde tube with 15K thermal sensors and 1 bulb."},
        {3, L"Single Bulb Optical Ubbelohde", 2, TubeSensorOptical,
         L"Ubbelohde tube with optical sensors and 1 bulb."},
        {4, L"Two Bulb Optical Ubbelohde", 3, TubeSensorOptical,
         L"Ubbelohde tube with optical sensors and 2 bulbs."},
        {5, L"Two Bulb 2K Thermal Ubbelohde", 3, TubeSensor2KThermal,
         L"Ubbelohde tube with 2K thermal sensors and 2 bulbs."},
        {6, L"Single Bulb 2K Thermal Ubbelohde", 2, TubeSensor2KThermal,
         L"Ubbelohde tube with 2K thermal sensors and 1 bulb."},
        {7, L"Two Bulb 15K Thermal Veltra", 3, TubeSensor15KThermal,
         L"Veltra style tube with 15K thermal sensors and 2 bulbs."},
        {8, L"Single Bulb Optical Veltra", 2, TubeSensorOptical,
         L"Veltra style tube with optical sensors and 1 bulb."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeID);
        const std::shared_ptr<ITubeType> tube = m_factory.createTubeType(c.typeID);
        // Stops the test on an empty pointer, since the lines below dereference it.
        ASSERT_TRUE(tube);
        EXPECT_EQ(tube->typeID(), c.typeID);
        EXPECT_EQ(tube->numTubeSensors(), c.sensors);
        EXPECT_EQ(tube->sensorType(), c.sensorType);
        const TubeTypeDescription& description = tube->description();
        EXPECT_EQ(description.typeID(), c.typeID);
        EXPECT_EQ(description.internalName(), c.internalName);
        EXPECT_EQ(description.name(), c.internalName); // the English display name is the same
        EXPECT_EQ(description.description(), c.description);
        EXPECT_EQ(description.classification(), L"Tube");
        EXPECT_EQ(description.groupName(), L"Tube");
    }
    // 0 and 9 lie just outside the registered range of 1 to 8. An unknown identifier gives an
    // empty pointer, not an exception.
    EXPECT_FALSE(m_factory.createTubeType(0));
    EXPECT_FALSE(m_factory.createTubeType(9));
}

TEST_F(KVTubeTypeFactoryTest, ListsDescriptionsAfterExistingEntriesInIdentifierOrder) {
    // The entry already in the vector has identifier 42, higher than all registered ones, yet must
    // stay in front: the factory appends its own sorted block and does not sort the whole vector.
    // One kept entry plus eight types makes 9, with type i at index i.
    std::vector<TubeTypeDescription> descriptions{TubeTypeDescription(L"kept", L"Kept", L"", 42)};
    m_factory.retrieveTubeTypeDescriptions(descriptions);
    ASSERT_EQ(descriptions.size(), 9u);
    EXPECT_EQ(descriptions[0].internalName(), L"Kept");
    for (std::uint16_t i = 1; i <= 8; ++i)
        EXPECT_EQ(descriptions[i].typeID(), i);
}

TEST_F(KVTubeTypeFactoryTest, FirstRegistrationOfAnIdentifierWins) {
    // SetUp has already registered the genuine type 3, so this second registration must have no
    // effect.
    m_factory.registerTubeType(kImpostor);
    const std::shared_ptr<ITubeType> tube = m_factory.createTubeType(3);
    ASSERT_TRUE(tube);
    EXPECT_EQ(tube->description().internalName(), L"Single Bulb Optical Ubbelohde");

    // Copies carry the registrations; assignment replaces them.
    KVTubeTypeFactory copy(m_factory);
    ASSERT_TRUE(copy.createTubeType(8));
    EXPECT_EQ(copy.createTubeType(3)->description().internalName(), L"Single Bulb Optical Ubbelohde");
    // Assigning an empty factory must drop what the copy held, while m_factory keeps its own
    // registrations. The copy therefore shares no registration list with its source.
    copy = KVTubeTypeFactory();
    EXPECT_FALSE(copy.createTubeType(3));
    EXPECT_TRUE(m_factory.createTubeType(3));
}

TEST_F(KVTubeTypeFactoryTest, RussianNamesComeFromTheRussianTable) {
    // The override has to be in place before the description is built. Only the display texts
    // follow the language; the internal name stays in English, so it can serve as a stable key.
    platform::resources::setLanguageOverride("ru");
    const TubeTypeDescription description = TwoBulb15KThermalVeltra::tubeTypeDescription();
    EXPECT_EQ(description.internalName(), L"Two Bulb 15K Thermal Veltra");
    EXPECT_NE(description.name(), L"Two Bulb 15K Thermal Veltra");
    EXPECT_FALSE(description.name().empty());
    EXPECT_EQ(description.groupName(), L"Капилляр");
}

} // namespace
