#pragma once
// The profile of a player of the network community: the profile text and the
// player's pictures, one at a time, chosen by an index. It works on a copy of the
// player (a peer's record changes on the receive thread); with a refresh, each
// picture shown is looked up again, so pictures that arrive later are shown.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/document/Player.h"
#include "platform/ui/Dialog.h"

namespace netplayui {

// A picture slot that holds a picture (the slots of a player may have gaps).
bool PicturePresent(const PlayerPicture& picture);

class CDlgProfile final : public ui::CDialog {
public:
    enum : int { IDC_PICTURE = 2244, IDC_PROFILE = 2245, IDC_COUNT = 2246, IDC_INDEX = 1417, IDC_SPIN = 1355 };
    // The client width at which the picture is shown kPictureSide pixels square.
    static constexpr double kPictureUnits = 520.0;
    static constexpr int kPictureSide = 64;
    CDlgProfile(const CPlayer& player, std::u16string title, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void DestroyWindow() override;
    const ui::MessageMap* GetMessageMap() const override;

    // Copies the player's current record under the peer list's lock; false when
    // the peer is gone, and the copy taken at the opening stays.
    std::function<bool(CPlayer&)> refresh;

    int PictureCount() const { return count_; }
    // The slot of the picture shown, -1 for none.
    int ShownSlot() const { return shownSlot_; }

private:
    void OnIndexChanged();
    void ShowPicture();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    // Puts the controls for a client of width x height (see OnSize).
    void PlaceControls(int width, int height);

    CPlayer player_;
    std::u16string title_;
    int count_ = 0;
    int index_ = 0;
    int shownSlot_ = -1;
    bool ready_ = false;
    double scale_ = 1.0;
    // The controls at their first places and the first client size.
    std::vector<std::pair<QPointer<QWidget>, QRect>> places_;
    QSize firstClient_;
};

} // namespace netplayui
