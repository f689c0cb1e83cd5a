/*
 * Goes through the bath's stored test methods in a single call, cuts the temperature out of each
 * list that holds it, stores that method again and then hands on to the next state.
 */
#include "tlx60/emulator/FilterMultiTempParamState.h"

#include "tlx60/emulator/Model.h"

#include <list>

namespace E_TLX62 {

FilterMultiTempParamState::FilterMultiTempParamState(const StateMachineParams& params,
                                                     std::int32_t temperature)
    : ProcedureState(params), m_temperature(temperature) {}

std::shared_ptr<E_TLX60::State>
FilterMultiTempParamState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    // Test temperatures are stored in degrees.
    const double degrees = m_temperature / 1000.0;
    Model& store = model();
    std::list<std::uint16_t> methods;
    store.listTestMethods(m_params.bath, methods);
    for (const std::uint16_t number : methods) {
        TestMethodRecord method;
        if (!store.getTestMethod(method, m_params.bath, number))
            continue;
        MultipleTestTempParams& temps = method.multiTestTemps;
        for (std::size_t index = 0; index < kTestTemperatureCount; ++index) {
            // The match is exact, with no tolerance: 100000 thousandths become 100.0 and match
            // only a stored 100.0.
            if (testTemperature(temps, index) != degrees)
                continue;
            // The loop stops one short of the end so that later + 1 stays in range; the freed last
            // place then gets the end mark.
            for (std::size_t later = index; later + 1 < kTestTemperatureCount; ++later)
                setTestTemperature(temps, later, testTemperature(temps, later + 1));
            setTestTemperature(temps, kTestTemperatureCount - 1, kEndOfTemperatures);
            store.setTestMethod(m_params.bath, number, method);
            break;
        }
    }
    return next;
}

} // namespace E_TLX62
