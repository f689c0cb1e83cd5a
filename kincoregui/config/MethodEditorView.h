#pragma once

#include "framework/ActionWatcherFromThis.h"
#include "framework/IAction.h"
#include "framework/IActionWatcher.h"
#include "framework/ISecurityClient.h"
#include "framework/ItemDescription.h"
#include "kincoregui/config/CConfigView.h"
#include "kincoregui/config/ParameterConfigPage.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IDefaultInfoProvider;
class IMultiTemperatureInfoProvider;
} // namespace ORVANTA_CMN

namespace KV_COMMONGUI {

// The "Method Setup" window of one test method of one bath: a tab per parameter classification of
// the method's configuration action (the multi-temperature one on a page of its own), the method's
// name, and Close, Copy (every parameter to the parameter clipboard) and Paste (the clipboard's
// values into this method, which is then saved to the instrument). A 500 ms timer keeps the
// caption, the pages' editing state (local or remote control) and the buttons current.
class ORVANTA_EXPORT MethodEditorView : public CConfigView,
                                       public ORVANTA_CMN::ISecurityClient,
                                       public ORVANTA_CMN::IActionWatcher {
public:
    static constexpr unsigned kSmallTemplate = 178;
    static constexpr unsigned kLargeTemplate = 6005;
    static constexpr int kMethodNameId = 6002;
    static constexpr platform::ui::UINT kSaveBeginMessage = 34376;
    static constexpr platform::ui::UINT kSaveFinishMessage = 34377;
    static constexpr platform::ui::UINT_PTR kTimerId = 14;

    MethodEditorView(IInterimViscometerInstrument& instrument, std::shared_ptr<ORVANTA_CMN::IAction> action,
                     const ORVANTA_CMN::ItemDescription& method, std::uint8_t bathIndex, std::wstring title);
    ~MethodEditorView() override;

    bool create(platform::ui::CWnd* parent);

    void newCurrentUser() override;
    void onActionBegin(const std::wstring& context) override;
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring&, const std::wstring&) override {}

    const std::vector<std::shared_ptr<ParameterConfigPage>>& pages() const { return m_pages; }
    const std::vector<std::wstring>& tabTitles() const { return m_tabTitles; }
    bool saving() const { return m_saving; }
    // The text under which this instrument's parameters go to the clipboard.
    std::wstring clipboardKey() const;
    // The timer's work, also done once by create.
    void refreshState();

protected:
    void OnCancel() override;   // Copy
    void OnDefaults() override; // Paste
    void OnOK() override;       // Close
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    void AddPages();
    void SetTabTitle(ORVANTA_CMN::IConfigurable& action, const std::wstring& classification);
    void CheckControlSource();
    void EnableCopyBtn();
    void EnablePasteBtn();
    ORVANTA_CMN::IMultiTemperatureInfoProvider* GetMultiTempInfoProvider() const;
    ORVANTA_CMN::IDefaultInfoProvider* GetDefaultInfo() const;
    static void CheckMultiTempValidity(const std::wstring& value, const std::list<double>& temperatures,
                                       std::vector<std::wstring>& kept);
    static void ReorderMultiTempParameters(ORVANTA_CMN::IConfigurable& action, const std::vector<std::wstring>& kept,
                                           const std::wstring& classification);
    platform::ui::LRESULT VetoClose(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
    bool isRemote() const;
    int securityLevel() const;

    // Before the pages: their hosts' saves read the actions until each host, as it goes, has waited
    // for its save's thread, so the actions go after them.
    ActionList m_actions;
    std::shared_ptr<ORVANTA_CMN::IActionWatcher> m_selfWatcher;
    std::vector<std::shared_ptr<ParameterConfigPage>> m_pages;
    std::vector<std::wstring> m_tabTitles;
    ORVANTA_CMN::ItemDescription m_methodDescription;
    std::uint8_t m_bathIndex;
    platform::ui::UINT_PTR m_timerId = 0;
    bool m_lastIsRemote = false;
    bool m_controlSourceChecked = false;
    bool m_saving = false;
};

} // namespace KV_COMMONGUI
