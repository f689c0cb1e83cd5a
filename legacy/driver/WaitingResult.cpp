/*
 * Connects the bookkeeping of waiting rows to the driver's services. Each method wraps the
 * services it is given in a ServicesArchive on its own stack and passes that to m_rows, the one
 * state kept between calls. A sample is known to the later questions only through the row id that
 * stored hands over.
 */
#include "legacy/driver/WaitingResult.h"

#include "appcore/database/Sample.h"
#include "legacy/driver/IViscometerServices.h"

namespace LX_41 {

namespace {

// The archive as the driver's services answer for it.
class ServicesArchive : public APPCORE::RowArchive {
public:
    // Holds a reference only, so the services must outlive the adapter; the methods below build
    // one per call.
    explicit ServicesArchive(IViscometerServices& services) : m_services(services) {}
    std::wstring whyItWaits(const Guid& row) override { return m_services.whyResultWaits(row); }
    bool waitsInMemoryOnly(const Guid& row) override { return m_services.resultWaitsInMemoryOnly(row); }
    void notifyMonitors() override { m_services.notifyMonitors(); }

private:
    IViscometerServices& m_services;
};

} // namespace

void WaitingResult::stored(IViscometerServices& services, const Sample& sample) {
    ServicesArchive archive(services);
    m_rows.stored(archive, sample.sampleGuid);
}

std::wstring WaitingResult::line(IViscometerServices& services, const std::wstring& result) {
    ServicesArchive archive(services);
    return m_rows.line(archive, result);
}

std::wstring WaitingResult::why(IViscometerServices& services) {
    ServicesArchive archive(services);
    return m_rows.why(archive);
}

bool WaitingResult::inMemoryOnly(IViscometerServices& services) {
    ServicesArchive archive(services);
    return m_rows.inMemoryOnly(archive);
}

} // namespace LX_41
