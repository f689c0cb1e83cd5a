#include "tlx60/emulator/DeliveredState.h"

#include "tlx60/emulator/Model.h"

#include <list>
#include <memory>

namespace E_TLX62 {

namespace {

// What a sensor training leaves in the store: the sensors' levels and trip points.
const std::list<std::uint16_t> kSensorVoltages = {2480, 2515, 2497, 0};
const std::list<std::uint16_t> kTripPoints = {1860, 1886, 1873, 0};

} // namespace

void DeliveredState::prepare(const ModelKey& key) {
    Model model(std::make_shared<ModelKey>(key)); // its defaults first
    for (std::int32_t bath : {0, 1}) {
        BathSettings settings;
        model.getBathSettings(bath, settings);
        settings.temperature = kTemperature;
        settings.equilibrationTolerance = kTolerance;
        model.setBathSettings(bath, settings);
        model.setTemperatureOffset(bath, 0, kTemperature);
        model.setTemperatureCalibrated(bath, true, kTemperature);
        TubeSettings tube;
        model.getTubeSettings(tube, bath);
        tube.tubeType = kTubeType;
        tube.pauseTrayAfterFinish = 0;
        for (int bulb = 0; bulb < 3; ++bulb) {
            tube.cBulb[bulb] = float(kBulbC);
            tube.eBulb[bulb] = float(kBulbE);
        }
        model.setTubeSettings(tube, bath);
        // At the bath's temperature, for the bath's tube: the settings above first.
        model.setBulbConstants(tube, bath);
        model.setTrainedStatus(bath, kTrainedSensors, 0);
        model.setSensorVoltages(bath, kSensorVoltages);
        model.setTripPoints(bath, kTripPoints);
    }
}

} // namespace E_TLX62
