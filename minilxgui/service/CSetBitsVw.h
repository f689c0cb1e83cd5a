#pragma once

// The MiniLX valve states: a check box per pump and valve output, sent whole as one mask with each
// click. While open the view holds the instrument's manual control (so that no motor action,
// cleaning or training starts under the user's hands), except while a tray, a cleaning or a
// training runs; closing it puts every output back to its unchecked state.

#include "minilxgui/service/CServiceView.h"
#include "minilxgui/service/CServiceViewAction.h"

#include <array>
#include <cstdint>

namespace MINI_LX {

class ORVANTA_EXPORT CSetBitsVw : public CServiceView {
public:
    struct Output {
        int box;
        std::uint8_t mask;
    };
    // Pumps, B-pipe, block, top, solvent fill, solvent select, pressure/vacuum, vacuum select.
    static constexpr std::array<Output, 8> kOutputs{{{1032, 0x01}, {1034, 0x02}, {1035, 0x04}, {1033, 0x08},
                                                     {1036, 0x10}, {1038, 0x20}, {1037, 0x40}, {1039, 0x80}}};

    CSetBitsVw(C_Viscometer& instrument, const std::wstring& actionName);
    std::uint8_t Mask() const { return m_mask; }

protected:
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    void OnToggleBit(std::uint8_t mask);

    std::uint8_t m_mask = 0;
};

class ORVANTA_EXPORT CSetBitsAction : public CServiceViewActionOf<CSetBitsAction, CSetBitsVw> {
public:
    explicit CSetBitsAction(C_Viscometer& instrument)
        : CServiceViewActionOf(instrument, 605, L"MiniLX Set Bits Action") {}
};

} // namespace MINI_LX
