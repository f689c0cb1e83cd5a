/*
 * Replaces an instrument and its calibration archive with in-memory data that a test fills before
 * it runs a view or printout. FakeDriver passes parameter queries on to a ParameterTable, apart
 * from method classifications, which it answers from a list per tube. The methods it creates share
 * a second table. Calls that would act on a real instrument do nothing, so they leave the fields a
 * test has set as they were. The archive likewise takes its records through its own calls and
 * discards what is stored through the interface.
 */
#pragma once

// Test doubles of the views and printouts of this library: a kinematic driver whose parameters,
// tubes and methods a test sets, an in-memory calibration archive, and reading a printed PDF.

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "framework/IArchive.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "framework/InstrumentSignature.h"
#include "framework/ItemDescription.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/KVTestMethod.h"
#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "platform/system/Format.h"
#include "platform/ui/tests/PdfText.h"

#include <QString>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvguitest {

// The text pdftotext reads from a PDF (pages end with a form feed); empty when it cannot run.
inline QString pdfText(const QString& pdf) {
    return QString::fromStdString(pdftext::read(pdf.toStdString()).value_or(std::string()));
}

// Each page adds one form feed, so three pages give 3. A PDF that could not be read gives 0, which
// fails a page count instead of stopping the test.
inline int pdfPages(const QString& text) { return int(text.count(QChar(u'\f'))); }

// Parameters by index (255: the instrument's own), listed in the order added; an empty
// classification lists them all.
class ParameterTable : public ORVANTA_CMN::IConfigurable {
public:
    void add(std::uint8_t index, const std::wstring& group, const std::wstring& key, const std::wstring& label,
             double value) {
        // The running number is the count of earlier additions under all indexes, so it has to be
        // taken before m_order grows: the first parameter gets 0, the next 1. The same key may be
        // added under several indexes, each with its own value.
        ORVANTA_CMN::AddDouble(m_items[index], value, std::uint32_t(m_order.size()), label, L"", key, group, group,
                               L"%.2f", ORVANTA_CMN::UserAccessLevel1, {}, ORVANTA_CMN::UITypeText);
        if (std::find(m_groups.begin(), m_groups.end(), group) == m_groups.end())
            m_groups.push_back(group);
        m_order.push_back({group, L"", group, key, label});
    }
    void classifications(std::vector<std::wstring>& out) const override {
        out.insert(out.end(), m_groups.begin(), m_groups.end());
    }
    // The index is ignored: a key added for one tray is listed for them all, so a caller has to
    // look it up with getConfigParameter and expect an empty pointer where the tray lacks it.
    // "Target" added for trays 0 and 1 has two entries in m_order but is listed once.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {
        std::vector<std::wstring> seen;
        for (const ORVANTA_CMN::ItemDescription& item : m_order)
            if ((classification.empty() || item.classification == classification) &&
                std::find(seen.begin(), seen.end(), item.key) == seen.end()) {
                seen.push_back(item.key);
                out.push_back(item);
            }
    }
    // Uses find, not operator[], so an unknown index or key adds nothing and gives an empty
    // pointer. The parameter returned is the table's own object, so a change made through it stays
    // in the table.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override {
        const auto items = m_items.find(index);
        if (items == m_items.end())
            return {};
        const auto item = items->second.find(key);
        return item == items->second.end() ? nullptr : item->second;
    }

private:
    std::map<std::uint8_t, ORVANTA_CMN::ConfigParameterMap> m_items;
    std::vector<std::wstring> m_groups;
    std::vector<ORVANTA_CMN::ItemDescription> m_order;
};

inline ORVANTA_CMN::ActionDescription method(const wchar_t* name, std::uint16_t number) {
    ORVANTA_CMN::ActionDescription description;
    description.name = name;
    description.displayName = name;
    description.number = number;
    description.actionType = ORVANTA_CMN::ActionDescription::kTestType;
    return description;
}

// A kinematic driver of one tube per bath, under remote control and idle unless told otherwise.
class FakeDriver : public KV_COMMON::IKinematicInstrument, public ORVANTA_CMN::IControlSource {
public:
    FakeDriver() {
        signature.identificationText = L"SN5";
        signature.portName = L"COM1";
        signature.address = ORVANTA_CMN::InstrumentAddressA;
    }

    // One entry per bath, holding its number of tubes. busyTubes is not resized with it, but a
    // tube past the end of that list counts as idle.
    std::vector<std::uint8_t> tubesPerBath{1, 1};
    ParameterTable parameters;
    // Method items per tube ("Method" classifications), and the parameters of every method.
    std::map<std::uint8_t, std::vector<ORVANTA_CMN::ItemDescription>> methodItems;
    std::shared_ptr<ParameterTable> methodParameters = std::make_shared<ParameterTable>();
    ORVANTA_CMN::InstrumentSignature signature;
    std::wstring model = L"tlx62";
    bool remote = true;
    std::vector<bool> busyTubes{false, false};

    // ---- IKinematicInstrument ----
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override { return {}; }
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override { return m_defaultMethod; }
    void dropCriteria(KV_COMMON::KVDropCriteria&, std::uint8_t) const override {}
    // Hands every method the same parameter table, whatever the description or tube, so one
    // addition to methodParameters reaches them all.
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& description,
                                                              std::uint8_t) const override {
        return std::make_shared<KV_COMMON::KVTestMethod>(description, methodParameters, true);
    }
    std::uint8_t numBaths() const override { return std::uint8_t(tubesPerBath.size()); }
    std::uint8_t numTubeSensors(std::uint8_t) const override { return 3; }
    std::uint8_t numTubesInBath(std::uint8_t bath) const override {
        return bath < tubesPerBath.size() ? tubesPerBath[bath] : 0;
    }
    KV_COMMON::TubeSensorType sensorType(std::uint8_t) const override { return KV_COMMON::TubeSensorOptical; }
    bool temperatureCalibrated(std::uint8_t) const override { return true; }
    double temperatureOffset(std::uint8_t) const override { return 0.0; }
    double temperatureTolerance(std::uint8_t) const override { return 0.02; }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::uint8_t traySize(std::uint8_t) const override { return 14; }
    std::wstring tubeID(std::uint8_t tube) const override { return L"T" + std::to_wstring(100 + tube); }

    // ---- IInstrument ----
    void classifications(std::vector<std::wstring>& out) const override { parameters.classifications(out); }
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override {
        // A prefix test, because a classification can carry filters after a tab, such as "Remove
        // Null Method". The filters are not applied: the tube's whole list is given. The branch
        // returns even when the tube has no list, so that the instrument's own parameters do not
        // turn up among the methods.
        if (classification.starts_with(L"Method")) {
            const auto items = methodItems.find(index);
            if (items != methodItems.end())
                out.insert(out.end(), items->second.begin(), items->second.end());
            return;
        }
        parameters.configParameters(out, classification, level, index);
    }
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override {
        return parameters.getConfigParameter(key, index);
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&, const std::wstring&,
                              std::uint8_t, ORVANTA_CMN::UserAccessLevel) const override {}
    // The command client is dropped without an answer, here and in sendCommand, so a test must not
    // wait for one.
    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    std::shared_ptr<ORVANTA_CMN::IErrorLogger> addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {
        return {};
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    bool busy(std::uint8_t tube) const override { return tube < busyTubes.size() && busyTubes[tube]; }
    void cleanUp() override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return signature; }
    std::wstring instrumentType() const override { return model; }
    bool isSimulated() const override { return true; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    // Ignored, so busy() goes on reporting what the test put in busyTubes.
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return 1; }
    std::wstring userID() const override { return L"Viscometer 1"; }

    bool isRemote() const override { return remote; }

private:
    ORVANTA_CMN::ActionDescription m_defaultMethod;
};

// Calibrations by listed key ("SN5-T123:40.00"); a read finds the record whose tube and temperature
// (two decimals, classic) are those of the filter.
class FakeCalibrationArchive : public ORVANTA_CMN::IArchive, public ORVANTA_CMN::IArchiveStringListProvider {
public:
    // The key serves only for listing; retrieveData goes by the record alone. The test has to keep
    // the two in step, and duplicates are kept.
    void add(const std::wstring& key, const KV_COMMON::TlxCalArchiveData& record) { m_records.push_back({key, record}); }
    // Adds a key that retrieveList names although no record stands behind it.
    void listOnly(const std::wstring& key) { m_listedOnly.push_back(key); }

    void deleteData(const std::wstring&) override {}
    std::wstring getType() const override { return L"TlxCalArchive"; }
    void retrieveData(ORVANTA_CMN::ArchiveDataList& data, const ORVANTA_CMN::ArchiveFilterBase& filter) const override {
        // The cast to a reference throws std::bad_cast for another kind of filter, so a wrong
        // filter is not mistaken for an empty result.
        const auto& wanted = dynamic_cast<const KV_COMMON::TlxCalDataArchiveFilter&>(filter);
        for (const auto& [key, record] : m_records) {
            const KV_COMMON::TlxCalDataArchiveFilter identity = record.identity();
            // Temperatures are compared as text, so 40.001 and 40.0 both read 40.00 and match,
            // while 40.01 does not. Each match is appended as a fresh copy, which keeps the stored
            // record out of the receiver's reach.
            if (identity.tubeID == wanted.tubeID &&
                platform::format::formatW(std::locale::classic(), L"%.2f", record.bathTemperature) ==
                    platform::format::formatW(std::locale::classic(), L"%.2f", wanted.temperature))
                data.push_back(std::make_shared<KV_COMMON::TlxCalArchiveData>(record));
        }
    }
    void storeData(const ORVANTA_CMN::ArchiveDataBase&) override {}
    // Appends without clearing names and ignores the filter: first the keys with records, then the
    // others, each group in the order added.
    void retrieveList(std::list<std::wstring>& names, const ORVANTA_CMN::ArchiveFilterBase&) const override {
        for (const auto& [key, record] : m_records)
            names.push_back(key);
        names.insert(names.end(), m_listedOnly.begin(), m_listedOnly.end());
    }

private:
    std::vector<std::pair<std::wstring, KV_COMMON::TlxCalArchiveData>> m_records;
    std::vector<std::wstring> m_listedOnly;
};

} // namespace kvguitest
