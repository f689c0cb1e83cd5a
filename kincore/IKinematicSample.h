#pragma once

#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace KV_COMMON {

class KVDropCriteria;

// The result record of one sample test as the test action, the sample archive, the user interface
// and the calibration view share it (by shared pointer). The record takes no locks; its owners
// serialise access. The order of the operations is shared by every library that uses the record.
class ORVANTA_EXPORT IKinematicSample {
public:
    virtual ~IKinematicSample() = default;

    // Seconds: the mean of the non-zero times of the matched set (or, with no matched set, of the
    // first "Required Determinations" times); 0 when there is none.
    virtual double averageEffluxTime() const = 0;
    virtual double averageTemperature() const = 0;
    virtual void averageTemperature(double temperature) = 0;
    virtual void bulbUsed(std::uint8_t bulb) = 0;
    virtual std::uint8_t bulbUsed() const = 0;
    // Empties the efflux times and the matched indices.
    virtual void clearEffluxTimes() = 0;
    virtual void comment(const std::wstring& comment) = 0;
    virtual std::wstring comment() const = 0;
    // Copies the set; the copy shares the set's parameter items.
    virtual void dropCriteria(const KVDropCriteria& criteria) = 0;
    virtual const KVDropCriteria& dropCriteria() const = 0;
    // Appends one efflux time in seconds.
    virtual void effluxTime(double seconds) = 0;
    // False, leaving seconds alone, when there is no time at that index.
    virtual bool effluxTime(unsigned index, double& seconds) const = 0;
    virtual void effluxTimes(std::vector<double>& times) const = 0;
    virtual void instrumentID(const std::wstring& id) = 0;
    virtual std::wstring instrumentID() const = 0;
    virtual void instrumentType(const std::wstring& type) = 0;
    virtual std::wstring instrumentType() const = 0;
    virtual void knownValue(double value) = 0;
    virtual double knownValue() const = 0;
    // Appends one index into the efflux times to the matched set.
    virtual void matchedEffluxIndex(unsigned index) = 0;
    virtual void matchedEffluxIndices(std::vector<unsigned>& indices) const = 0;
    virtual void methodName(const std::wstring& name) = 0;
    virtual std::wstring methodName() const = 0;
    virtual void name(const std::wstring& name) = 0;
    virtual std::wstring name() const = 0;
    // Viscosity in mm²/s of the determination at that index; 0 when there is none.
    virtual double result(unsigned index) const = 0;
    // Viscosity in mm²/s of the sample, C·t − E/t²; 0 when the test failed.
    virtual double result() const = 0;
    // "KV = <number> mm²/s" with the number written by a printf-style number format such as
    // "%.4f" or "%#8.4g", or the failure text when the result is 0.
    virtual std::wstring resultStr(unsigned index, const std::wstring& numberFormat) const = 0;
    virtual std::wstring resultStr(const std::wstring& numberFormat) const = 0;
    virtual void sampleIndex(std::uint8_t index) = 0;
    virtual std::uint8_t sampleIndex() const = 0;
    virtual void technician(const std::wstring& technician) = 0;
    virtual std::wstring technician() const = 0;
    virtual void timeStamp(const boost::posix_time::ptime& time) = 0;
    virtual boost::posix_time::ptime timeStamp() const = 0;
    virtual void trayIndex(std::uint8_t index) = 0;
    virtual std::uint8_t trayIndex() const = 0;
    virtual void tubeConstantC(double c) = 0;
    virtual double tubeConstantC() const = 0;
    virtual void tubeConstantE(double e) = 0;
    virtual double tubeConstantE() const = 0;
    virtual void tubeID(const std::wstring& id) = 0;
    virtual std::wstring tubeID() const = 0;
    // Local time now, whole seconds.
    virtual void updateTimeStamp() = 0;
    virtual void valid(bool valid) = 0;
    virtual bool valid() const = 0;
};

} // namespace KV_COMMON
