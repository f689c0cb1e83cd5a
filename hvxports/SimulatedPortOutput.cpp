/*
 * Narrows the queued text once, at construction, and keeps a share in the receiving device.
 */
#include "hvxports/SimulatedPortOutput.h"

#include "utilities/StringUtilities.h"

namespace HVXCMN {

SimulatedPortOutput::SimulatedPortOutput(const std::wstring& text, std::shared_ptr<IPortSimulatedDevice> device)
    : m_text(WStringToString(text)), m_device(std::move(device)) {}

} // namespace HVXCMN
