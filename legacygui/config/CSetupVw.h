#pragma once

// The factory settings of one TLX-41: serial number, solvent option and temperature option, each sent
// on its own Update (CSN, CSO, COT). Once the instrument acknowledges, the view asks for the model
// reply, from which the driver takes the settings back into its record. While a command is out the
// Update buttons are disabled and the frame's close box refuses; a refusal, an unexpected answer or
// no model reply within the command time-out brings the refusal message. Nothing is stored.
// GUI thread, except the answers, which arrive on the port's reading thread.

#include "legacygui/config/CFormCfgVw.h"
#include "legacygui/config/SetupCommandWait.h"

#include <functional>
#include <memory>
#include <string>

class CommandClient;

namespace LX_41 {

class CIdEdit;

class ORVANTA_EXPORT CSetupVw : public CFormCfgVw {
public:
    static constexpr unsigned kTemplate = 3011, kTitle = 601, kStrRefused = 306;
    static constexpr platform::ui::UINT_PTR kTimer = 39;
    static constexpr int kSerial = 1069, kUpdateSerial = 1076, kSingle = 1074, kDual = 1041, kUpdateSolvent = 1077,
                         kLow = 3063, kHigh = 3034, kUpdateTemperature = 1078, kClose = 1047;
    // Posted to the view: the refusal message, the record shown again, the model query, and the
    // Update buttons back once the model reply has come.
    static constexpr platform::ui::UINT kRefusedMessage = 34373, kShowMessage = 34374, kQueryMessage = 34375,
                                        kIdleMessage = 34376;

    CSetupVw(CTrayViscometer& instrument, std::wstring actionName) : CSetupVw(instrument, std::move(actionName), kTemplate) {}
    ~CSetupVw() override;

    // A command of this view is out (sent, or acknowledged and the model asked for).
    bool Pending() const;

protected:
    // A model's own form of the settings (one without the temperature option leaves those controls
    // out); the control numbers are the view's.
    CSetupVw(CTrayViscometer& instrument, std::wstring actionName, unsigned templateId);
    bool OnCreated() override;
    void OnTick() override;
    void OnDestroy() override;

private:
    class Answers;

    void Send(const std::function<bool(CommandClient*)>& send);
    // The driver's answer to one of the view's requests; reading thread.
    void OnAnswer(const std::wstring& reply);
    void ShowSettings();
    void EnableUpdates(bool on);

    std::unique_ptr<CIdEdit> m_serial;
    SetupCommandWait m_wait{{L"SN", L"SO", L"OT"}};
    // The view's client of its requests for its whole life; going, it withdraws those still out, so
    // that no answer reaches a closed view.
    std::unique_ptr<Answers> m_answers;
};

} // namespace LX_41
