#pragma once

// The sample grid of one tray of a TLX-41 group: row r shows action r of the instrument's tray
// (position number and identifier, the action's description), so the grid shows what the tray will
// run. Every edit replaces or changes the tray's actions under the tray's lock. The running sample's
// row is red, a disabled one grey. Beside each identifier an image tells a configured action, one
// still to be configured and the row whose action is being edited. Progress arrives as messages the
// tray view posts (38400 sample started, 38401 tray finished, 38402 sample updated; wParam the group
// tray). GUI thread.

#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "platform/system/Export.h"
#include "viscocommon/SampleListControl.h"

#include <QIcon>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Action;
class ViscometerGroup;
class ViscometerInstrument;

namespace platform::ui {
class CStatusBar;
}

namespace LX_41 {

class TrayOfSampleActions;
struct ImportedSamples;
class SettingsFileReader;

// The samples copied in a tray manager (names and state texts), shared by all its grids.
struct SampleClipboard {
    static constexpr int kCapacity = 32;
    int count = 0;
    std::array<std::wstring, kCapacity> names, states;
};

class ORVANTA_EXPORT CSampleList : public HVXCMN::SampleListControl, public ViscometerArrayMonitor {
public:
    static constexpr int kControlId = 8001;
    static constexpr platform::ui::UINT kSampleStarted = 38400, kTrayFinished = 38401, kSampleUpdated = 38402;
    static constexpr platform::ui::UINT kFirstCommand = 29000;
    static constexpr int kIdLimit = 21;
    static constexpr int kColumnWidth = 180;
    enum Offset { Configure = 0, Delete, Insert, Copy, Paste, Import, Sequential, Clear };
    // The images of bitmap 11004 beside the identifiers.
    enum RowImage { ConfiguredImage = 0, UnconfiguredImage = 1, EditedImage = 2 };

    CSampleList(ViscometerGroup& group, int trayIndex, SampleClipboard& clipboard);
    ~CSampleList() override;

    bool Create(platform::ui::CWnd* page, const platform::ui::CRect& rectangle);
    void setStatusBar(platform::ui::CStatusBar* bar) { m_statusBar = bar; }

    void RefreshRows();
    void SetSampleID(int row, const std::wstring& text);
    // Puts a new action of the kind in the row, with newId or else the row's identifier, and opens
    // its editor when it is not configured; a cancelled editor gives the row back its old action,
    // unless newId was given (an identifier typed or numbered into an empty row), which the row
    // keeps with the new action, still to be configured. The keys act on the list after the editor.
    void SetRowAction(int kind, int row, const std::wstring& newId = {});
    void ConfigureSelected();
    void DeleteSelected();
    void InsertAtSelection();
    void CopySelected();
    void PasteSelected();
    void AssignSequentialIDs();
    // Replaces the tray's samples by those of a chosen ".hvx" file: the kinds RegisterImportKinds
    // accepts, applied by ApplyImport (the identifiers of measurements here); a module whose sample
    // kinds carry more of the file derives both.
    void ImportSamples();
    virtual void ApplyImport(const ImportedSamples& samples);
    // Empties every tray of the group but for running samples; every grid of the group is redrawn.
    void ClearAllTrays();
    // Redraws all grids of the group (the tray sheet holding them sets it); without it a grid redraws itself.
    void setGroupRefresh(std::function<void()> refresh) { m_groupRefresh = std::move(refresh); }
    // A column is as wide as its texts need, and kColumnWidth where the grid has room; after its
    // texts or its size changed.
    void FitColumns();
    // The grid's width that shows every column's texts whole with no sideways scrolling (0 before
    // the first fit), and who is told when it changes (the tray sheet, which widens to it).
    int wantedWidth() const { return m_wantedWidth; }
    void setWantedWidthChanged(std::function<void()> changed) { m_wantedWidthChanged = std::move(changed); }
    // Runs a context-menu command (kinds first, then the offsets above) on the selected rows.
    void RunCommand(unsigned command);
    void ShowMenu(int row, int x, int y);

    std::vector<int> SelectedRows() const { return selectedRows(); }
    void Select(int row) { selectRow(row); }
    bool EditIdentifier(int row);
    void EndLabelEdit(int row, const std::wstring* text);
    int kindCount() const { return int(m_kinds.size()); }
    TrayOfSampleActions* tray() const { return m_tray; }
    ViscometerInstrument* instrument() const { return m_instrument; }

    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override { RefreshRows(); }

protected:
    void OnDestroy() override;
    void OnContextMenu(platform::ui::CWnd* window, platform::ui::CPoint screen) override;
    bool OnRowKey(platform::ui::UINT key, bool control) override;
    bool OpenNextEditor(int row) override;

    // The kinds a file's records may have, with the fields whose trouble is counted; after the file
    // was chosen.
    virtual void RegisterImportKinds(SettingsFileReader& reader);
    // Replaces the row's action unless it runs; answers false when it runs.
    bool Replace(int row, std::unique_ptr<Action> action);
    // True when a row's action runs; asked under the tray's lock.
    bool AnyRunning() const;
    std::wstring& importDirectory() { return m_importDirectory; }

private:
    bool Lookup();
    // Answers whether a text of the row changed.
    bool PaintRow(int row, Action* action);
    void ShowImage(int row, Action* action);
    bool Movable(int row) const;
    // The row holds the empty action (kind 0).
    bool RowIsEmpty(int row) const;
    void DeleteRow(int row);
    void InsertRow(int row);
    bool ConfigureRow(int row);
    void Mark(int row, bool on);
    int FocusedRow() const;

    ViscometerGroup& m_group;
    const int m_trayIndex;
    int m_wantedWidth = 0;
    std::function<void()> m_wantedWidthChanged;
    SampleClipboard& m_clipboard;
    ViscometerInstrument* m_instrument = nullptr;
    int m_instrumentTray = 0;
    TrayOfSampleActions* m_tray = nullptr;
    std::vector<std::unique_ptr<Action>> m_kinds; // one action of each sample kind, for names and texts
    std::vector<QIcon> m_images;                  // by RowImage
    std::wstring m_defaultId;
    std::wstring m_importDirectory;
    platform::ui::CStatusBar* m_statusBar = nullptr;
    std::function<void()> m_groupRefresh;
    int m_monitorIndex = -1;
};

} // namespace LX_41
