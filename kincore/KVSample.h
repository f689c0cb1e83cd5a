#pragma once

#include "framework/ArchiveDataBase.h"
#include "kincore/IKinematicSample.h"
#include "kincore/KVDropCriteria.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace KV_COMMON {

// The result record of one sample test; see IKinematicSample. A new record has no position (tray
// and sample 255), bulb 0, average temperature 0, C = 1, E = 0, the default drop criteria, and is
// not valid. Copies copy every field; the drop criteria of a copy share their parameter items.
class ORVANTA_EXPORT KVSample : public ORVANTA_CMN::ArchiveDataBase, public virtual IKinematicSample {
public:
    static constexpr std::uint8_t kNoPosition = 255;

    // Throws std::runtime_error when the local time cannot be worked out.
    KVSample();
    KVSample(const KVSample& other);
    KVSample& operator=(const KVSample& other);
    ~KVSample() override;

    double averageEffluxTime() const override;
    double averageTemperature() const override;
    void averageTemperature(double temperature) override;
    void bulbUsed(std::uint8_t bulb) override;
    std::uint8_t bulbUsed() const override;
    void clearEffluxTimes() override;
    void comment(const std::wstring& comment) override;
    std::wstring comment() const override;
    void dropCriteria(const KVDropCriteria& criteria) override;
    const KVDropCriteria& dropCriteria() const override;
    void effluxTime(double seconds) override;
    bool effluxTime(unsigned index, double& seconds) const override;
    void effluxTimes(std::vector<double>& times) const override;
    void instrumentID(const std::wstring& id) override;
    std::wstring instrumentID() const override;
    void instrumentType(const std::wstring& type) override;
    std::wstring instrumentType() const override;
    void knownValue(double value) override;
    double knownValue() const override;
    void matchedEffluxIndex(unsigned index) override;
    void matchedEffluxIndices(std::vector<unsigned>& indices) const override;
    void methodName(const std::wstring& name) override;
    std::wstring methodName() const override;
    void name(const std::wstring& name) override;
    std::wstring name() const override;
    double result(unsigned index) const override;
    double result() const override;
    std::wstring resultStr(unsigned index, const std::wstring& numberFormat) const override;
    std::wstring resultStr(const std::wstring& numberFormat) const override;
    void sampleIndex(std::uint8_t index) override;
    std::uint8_t sampleIndex() const override;
    void technician(const std::wstring& technician) override;
    std::wstring technician() const override;
    void timeStamp(const boost::posix_time::ptime& time) override;
    boost::posix_time::ptime timeStamp() const override;
    void trayIndex(std::uint8_t index) override;
    std::uint8_t trayIndex() const override;
    void tubeConstantC(double c) override;
    double tubeConstantC() const override;
    void tubeConstantE(double e) override;
    double tubeConstantE() const override;
    void tubeID(const std::wstring& id) override;
    std::wstring tubeID() const override;
    // Throws std::runtime_error, keeping the previous stamp, when the local time cannot be worked out.
    void updateTimeStamp() override;
    void valid(bool valid) override;
    bool valid() const override;

private:
    // The result text of one value: the failure text for 0 (or a value that is not finite), else
    // the value written by the validated number format inside the "KV = ..." text.
    std::wstring ResultStr(double value, const std::wstring& numberFormat) const;

    std::wstring m_name;
    std::wstring m_technician;
    std::wstring m_instrumentID;
    std::wstring m_instrumentType;
    std::wstring m_tubeID;
    std::wstring m_comment;
    std::wstring m_methodName;
    boost::posix_time::ptime m_timeStamp;
    std::uint8_t m_trayIndex = kNoPosition;
    std::uint8_t m_sampleIndex = kNoPosition;
    std::uint8_t m_bulbUsed = 0;
    double m_knownValue = 0.0;
    double m_averageTemperature = 0.0;
    double m_tubeConstantC = 1.0;
    double m_tubeConstantE = 0.0;
    bool m_valid = false;
    KVDropCriteria m_dropCriteria;
    std::vector<double> m_effluxTimes;
    std::vector<unsigned> m_matchedIndices;
};

} // namespace KV_COMMON
