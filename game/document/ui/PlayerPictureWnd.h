#pragma once
// Shows one picture slot of a player on white, scaled to a square of the
// window's shorter side, its key colour transparent; an empty slot shows white.
#include "game/document/Player.h"
#include "platform/ui/CustomWnd.h"

class QImage;

class CPlayerPictureWnd : public ui::CCustomWnd {
public:
    void SetPicture(const PlayerPicture* picture);
    const PlayerPicture& Picture() const { return picture_; }
    // Draws the picture over the whole of buffer.
    void Render(QImage& buffer) const;
    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);

    PlayerPicture picture_;
};
