#pragma once

// The grid editor: a toolbar (Save, Undo, Copy, Paste, Defaults), the grid list and a read-only help
// pane describing the current cell. It owns the save and undo workflow of the host's table: the
// dirty state, the check that no cell is empty, the save call, the undo of one cell and the reset to
// defaults.

#include "platform/ui/CButton.h"
#include "platform/ui/CEdit.h"
#include "uictrls/GridCtrlList.h"

#include <array>

namespace HVXCMN {

inline constexpr platform::ui::UINT kCmdSave = 40000;
inline constexpr platform::ui::UINT kCmdUndo = 40001;
inline constexpr platform::ui::UINT kCmdCopy = 40002;
inline constexpr platform::ui::UINT kCmdPaste = 40003;
inline constexpr platform::ui::UINT kCmdDefaults = 40004;

// The toolbar's buttons send their commands to its owner, the grid.
class ORVANTA_EXPORT HVXGridToolbar : public platform::ui::CWnd {
public:
    static constexpr int kId = 313;
    bool Create(platform::ui::CWnd* owner, bool copyPaste, bool defaults);
    int heightNeeded() const;
    // The button of that command, or null when the toolbar has none.
    platform::ui::CButton* button(platform::ui::UINT command) const;
    std::vector<platform::ui::UINT> commands() const;

protected:
    bool OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

private:
    platform::ui::CWnd* m_owner = nullptr;
    std::vector<std::pair<platform::ui::UINT, std::unique_ptr<platform::ui::CButton>>> m_buttons;
};

// The help pane: the current cell's title in bold, its description and its acceptable values.
class ORVANTA_EXPORT HVXGridCtrlHelp : public platform::ui::CEdit {
public:
    static constexpr int kId = 4;
    explicit HVXGridCtrlHelp(std::shared_ptr<IGridDataHost> host) : m_host(std::move(host)) {}
    bool Create(const platform::ui::CRect& rect, platform::ui::CWnd* parent);
    // Title (bold, may be empty) and the rest, on separate lines.
    void show(const std::wstring& title, const std::wstring& rest);

private:
    std::shared_ptr<IGridDataHost> m_host;
};

class ORVANTA_EXPORT HVXGridCtrl : public platform::ui::CWnd {
public:
    static const std::wstring HVXGRIDCTRL_CLASSNAME;
    static constexpr int kListId = 1;
    static constexpr int kHelpHeight = 100;

    HVXGridCtrl(std::shared_ptr<IGridDataHost> host, std::shared_ptr<IGridDataDialog> saveDialog,
                std::shared_ptr<IGridDataDialog> loadDialog);
    ~HVXGridCtrl() override;

    bool create(platform::ui::DWORD style, const platform::ui::CRect& rect, platform::ui::CWnd* parent, unsigned id);
    void refresh(bool newDataSet);
    bool isDirty() const { return dirty; }

    // Recomputes the dirty state and the buttons' enabled state (also done after every grid action).
    void updateCommandState();

    GridCtrlList& list() { return m_list; }
    HVXGridToolbar& toolbar() { return m_toolbar; }
    HVXGridCtrlHelp& helpPane() { return m_help; }

protected:
    bool OnCommand(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void OnSize(platform::ui::UINT type, int cx, int cy) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;

private:
    void InsertData(bool newDataSet);
    void LoadDataFromHost();
    void OnSaveGridData();
    void OnUndoGridItemData();
    void OnRestoreDefaultData();
    void UpdateGridCtrlHelp();
    void SaveDataToHost(const std::wstring& name);
    bool computeDirty() const;
    std::pair<unsigned, unsigned> undoCell();
    unsigned columnCount() const;

    std::shared_ptr<IGridDataHost> m_host;
    std::shared_ptr<IGridDataDialog> m_saveDialog;
    std::shared_ptr<IGridDataDialog> m_loadDialog;
    GridCtrlList m_list;
    HVXGridToolbar m_toolbar;
    HVXGridCtrlHelp m_help;
    bool dirty = false;
};

} // namespace HVXCMN
