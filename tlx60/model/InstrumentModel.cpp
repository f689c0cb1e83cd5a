/*
 * Holds the identity values of one instrument in the inherited parameter table and gives out
 * copies and listings of them. The table is empty after construction; buildParameters fills it,
 * and lookups or listings before that find nothing. The firmware version is kept beside the table
 * and takes no part in building it. Methods that call into the base class while holding the lock
 * rely on it being recursive.
 */
#include "tlx60/model/InstrumentModel.h"

#include "framework/WStringDataItem.h"
#include "tlx60/model/ModelItems.h"
#include "tlx60/protocol/TLX60Strings.h"

namespace TLX_62 {

namespace {

constexpr unsigned kInstrumentCaptionId = 5006;
constexpr std::uint32_t kInstrumentIdLength = 12;
constexpr std::uint32_t kSerialNumberLength = 10;

// Each text pair has consecutive string ids, the name first and its description next: 800 gives
// the name and 801 the description of "Instrument Address".
ORVANTA_CMN::ItemDescription describe(const wchar_t* key, unsigned nameId, const wchar_t* classification) {
    return ORVANTA_CMN::ItemDescription(classification, TLX60::LoadTLX60String(nameId + 1),
                                        TLX60::LoadTLX60String(kInstrumentCaptionId), key,
                                        TLX60::LoadTLX60String(nameId));
}

} // namespace

InstrumentModel::InstrumentModel() = default;
InstrumentModel::~InstrumentModel() = default;

void InstrumentModel::buildParameters() {
    const Lock guard = lock();
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    ORVANTA_CMN::AddInstrumentAddress(map, ORVANTA_CMN::InstrumentAddress0, 0,
                                      describe(L"Instrument Address", 800, L"Instrument"),
                                      ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddWString(map, std::wstring(), 1, describe(L"Instrument ID", 802, L"Instrument"),
                            kInstrumentIdLength, std::wstring(), ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddWString(map, std::wstring(), 2, describe(L"Ethernet Port Name", 808, L"Instrument"),
                            ORVANTA_CMN::WStringDataItem::kNoLengthLimit, std::wstring(),
                            ORVANTA_CMN::UserAccessLevel0);
    // Set from the instrument's signature, not by the user: outside the "Instrument" group.
    ORVANTA_CMN::AddWString(map, std::wstring(), 3, describe(L"Instrument SN", 804, L"HVXInstrument"),
                            kSerialNumberLength, std::wstring(), ORVANTA_CMN::UserAccessLevel0);
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter>
InstrumentModel::getParameterCopy(const std::wstring& key) const {
    // One lock spans lookup and copy, so a writer that holds lock() cannot change the value
    // between them.
    const Lock guard = lock();
    return TLX60::ModelItems::copyParameter(getParameter(key));
}

void InstrumentModel::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                       const std::wstring& classification,
                                       ORVANTA_CMN::UserAccessLevel level) const {
    const Lock guard = lock();
    // The empty classification also lists the "HVXInstrument" group, since only "Miscellaneous" is
    // left out; out keeps what it held before.
    for (const auto& parameter : selectParameters(classification, level))
        out.push_back(parameter->itemDescription());
}

double InstrumentModel::firmwareVersion() const {
    const Lock guard = lock();
    return m_firmwareVersion;
}

void InstrumentModel::setFirmwareVersion(double version) {
    const Lock guard = lock();
    m_firmwareVersion = version;
}

} // namespace TLX_62
