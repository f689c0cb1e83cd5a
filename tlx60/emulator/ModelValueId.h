#pragma once

namespace E_TLX62 {

// The value names of the model, by number (Model::valueName gives the text).
enum class ModelValueId {
    Default = 0, // the key's default value
    C_Bulb = 1,
    E_Bulb = 2,
    CurrentDefaultMethodID = 3,
    CurrentTemperature = 4,
    CurrentEquilibrationTolerance = 5,
    CurrentTemperatureUnits = 6,
    CurrentTubeSN = 7,
    CurrentTubeType = 8,
    DefaultWashParams = 9,
    DropCriteriaParams = 10,
    EthernetPortName = 11,
    InstrumentAddress = 12,
    InstrumentID = 13,
    Name = 14,
    Description = 15,
    MicroOptions = 16,
    BoardRevision = 17,
    BoardType = 18,
    FirmwareVersion = 19,
    BoardSerialNumber = 20, // "SerialNumber" under a micro-board key
    MultiTestTemps = 21,
    NumberBoards = 22,
    Options = 23,
    PauseTrayAfterFinishState = 24,
    RestrictedParams = 25,
    SampleCupHeaterDutyCycle = 26,
    TrainedStatus = 27,
    TripPoint = 28,
    Voltage = 29,
    SerialNumber = 30, // "SerialNumber" under the instance key
    TECoolersState = 31,
    Calibrated = 32,
    Offset = 33,
    TestParams = 34,
    TubeHeaterDutyCycle = 35,
    Version = 36,
    WashParams = 37,
    BathSettled = 38,
};

} // namespace E_TLX62
