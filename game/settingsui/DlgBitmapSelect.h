#pragma once
// The picture chooser of one picture slot (a player's face, a design picture): one
// of the installation's built-in pictures of the slot's kind, or the slot's one
// user picture, which is loaded from a .bmp file, captured from a rectangle of the
// screen or edited in the picture editor. A user picture may have a transparent
// key colour. The user picture lives in the kind's user-picture file (a memory
// file for every picture kind) between openings. A picture loaded, captured or
// updated here is held aside until OK: Cancel leaves that file as it was.
#include <cstdint>
#include <memory>
#include <string>

#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

class DataPaths;
class InitialDirTable;
struct PlayerPicture;

namespace ui {
class CDesktopRectPicker;
}

namespace settingsui {

class CBitmapPreviewWnd;

// What the chooser needs of the program.
struct PictureChooserContext {
    const DataPaths* paths = nullptr;
    InitialDirTable* initialDirs = nullptr; // the loading dialog's remembered folder (entry 8)
    std::u16string pictureEditor;           // the helper program for editing pictures; empty: none
};

class CDlgBitmapSelect : public ui::CDialog {
public:
    enum : int {
        IDD = 209,
        IDC_LIST = 1534,
        IDC_PREVIEW = 1536,
        IDC_SIZE = 1919,
        IDC_LOAD = 1559,
        IDC_CAPTURE = 1354,
        IDC_EDIT = 1353,
        IDC_UPDATE = 1920,
        IDC_MASK = 1917,
        IDC_COLOR = 1918,
        IDC_PICK = 1921,
    };
    static constexpr int kInitialDirEntry = 8;
    static constexpr uint32_t kBuiltInKeyColor = 0x0000FF; // pure red is the key of every built-in picture

    explicit CDlgBitmapSelect(PictureChooserContext context, ui::CWnd* parent = nullptr);
    ~CDlgBitmapSelect() override;

    // kind: the DataPaths row of the slot (16..22 design pictures, 23 and 24 faces).
    // source: 0 the user picture, k > 0 built-in picture k, negative none. key:
    // 0x00BBGGRR, above 0xFFFFFF none. bitmap: the slot's picture, or null for
    // callers that keep only the source and key; an empty bitmap is "no picture".
    // slot: 0 for a slot that must have a picture. targetWidth/Height: larger
    // pictures are scaled to exactly this size (width <= 0: no limit). On IDOK the
    // in/out arguments hold the choice; on IDCANCEL they are unchanged.
    void Setup(std::u16string caption, int kind, int32_t* source, uint32_t* key, CBitmap* bitmap, int slot,
               int targetWidth, int targetHeight);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DestroyWindow() override;
    const ui::MessageMap* GetMessageMap() const override;

    // The list entry of the user picture (after the built-in ones).
    int UserEntry() const { return count_ - 1; }
    uint32_t WorkingKeyColor() const { return key_; }
    // Whether there is a user picture to offer: one held aside here, or the stored one.
    bool UserPictureExists() const;
    // The picture now in the preview (placeholder when the entry's file cannot be read).
    const CBitmap& PreviewPicture() const { return shown_; }
    // Takes picture as the new user picture (scaled to the target when larger),
    // held aside until OK, and selects the user entry.
    void StoreUserPicture(const CBitmap& picture);
    // The key-colour pick of 変更(&C): the next click in the dialog at (x, y) of the
    // dialog's client area takes the colour shown there.
    bool InPickMode() const { return picking_; }
    void PickAt(int x, int y);
    ui::CDesktopRectPicker* RectPicker() const { return picker_.get(); }
    // The delay between the explanation box and the overlay, so that the box and
    // the minimised main window have left the screen.
    unsigned captureDelayMs = 500;
    // The monitor that held the main window at the opening: the capture's
    // explanation is centred on it.
    const ui::Rect& MainMonitor() const { return mainMonitor_; }

private:
    void OnSelChange();
    void OnMask();
    void OnPick();
    void OnLoad();
    void OnCapture();
    void OnEdit();
    void OnUpdateFromEditor();
    void OnTimer(unsigned id) override;
    ui::LRESULT OnApp(ui::WPARAM wp, ui::LPARAM lp);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void ShowEntry(int entry);
    void RefreshControls();
    std::u16string UserPath() const;
    std::u16string BuiltInPath(int k) const;
    bool StoredUserPictureExists() const;
    void DeleteUserPicture();
    bool LoadUserPicture(CBitmap& out) const;
    bool RoomForUserPicture(const CBitmap& picture);
    bool WritePendingPicture();
    void FitToTarget(const CBitmap& in, CBitmap& out) const;
    bool AskDeleteUserPicture();
    int Entry() const;
    void EndPick();

    PictureChooserContext context_;
    std::u16string caption_;
    int kind_ = 0;
    int32_t* source_ = nullptr;
    uint32_t* keyOut_ = nullptr;
    CBitmap* bitmap_ = nullptr;
    int slot_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    int count_ = 1;
    int initialEntry_ = 0;
    uint32_t key_ = kNoKeyColor;
    bool initialized_ = false;
    bool picking_ = false;
    CBitmap shown_;
    // The user picture loaded, captured or updated in this opening, not yet stored.
    CBitmap pending_;
    bool hasPending_ = false;
    std::unique_ptr<CBitmapPreviewWnd> preview_;
    std::unique_ptr<ui::CDesktopRectPicker> picker_;
    std::unique_ptr<class PickFilter> pickFilter_;
    ui::CScaledLayout layout_;
    ui::Rect mainMonitor_{};
};

// The warning for a user picture of this size that the memory files' free room
// (in bytes) cannot take: the pool's size and the largest picture of the same
// shape that fits.
std::u16string PictureTooLargeText(int width, int height, int64_t room);

// Scales bitmap down, keeping its shape, so that neither side exceeds side;
// a smaller one stays as it is.
void FitPictureWithin(CBitmap& bitmap, int side);

// The chooser run on one picture slot of a player (kind: the face row, 23 or 24;
// slotNumber as for Setup). The slot's own picture is offered as the user
// picture. On OK the slot holds the choice: the source in its kind, the key colour
// in its id, the picture within 128 x 128 with every pixel visible, or nothing
// for no picture. True on OK; Cancel leaves the slot as it was.
bool ChoosePlayerPicture(const PictureChooserContext& context, ui::CWnd* parent, std::u16string caption, int kind,
                         int slotNumber, PlayerPicture& slot);

} // namespace settingsui
