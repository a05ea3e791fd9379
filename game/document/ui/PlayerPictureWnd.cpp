#include "game/document/ui/PlayerPictureWnd.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "platform/ui/MessageMap.h"

void CPlayerPictureWnd::SetPicture(const PlayerPicture* picture) {
    picture_ = picture ? *picture : PlayerPicture{};
    Invalidate();
}

const ui::MessageMap* CPlayerPictureWnd::GetMessageMap() const {
    static const ui::MessageMap map =
        ui::MapOf<CPlayerPictureWnd>(CCustomWnd::GetMessageMap()).Message(ui::WM_PAINT, &CPlayerPictureWnd::OnPaint);
    return &map;
}

ui::LRESULT CPlayerPictureWnd::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    Render(*reinterpret_cast<ui::PaintContext*>(lp)->buffer);
    return 0;
}

void CPlayerPictureWnd::Render(QImage& buffer) const {
    buffer.fill(Qt::white);
    const PlayerPicture& p = picture_;
    if (p.kind < 0 || !PlayerPictureSizeValid(p.width, p.height) ||
        p.pixels.size() != size_t(p.width) * size_t(p.height))
        return;
    // Pixel words carry 0x80 in the top byte where visible; 0 is transparent. The
    // slot's id is its key colour (0x00BBGGRR; above 0xFFFFFF none), which is
    // transparent as well.
    const uint32_t key = uint32_t(p.id);
    const bool keyed = key <= 0xFFFFFFu;
    const uint32_t keyRgb = ((key & 0xFFu) << 16) | (key & 0xFF00u) | ((key >> 16) & 0xFFu);
    QImage face(p.width, p.height, QImage::Format_ARGB32);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            const bool visible = (v & 0x80000000u) && !(keyed && (v & 0xFFFFFFu) == keyRgb);
            face.setPixel(x, y, visible ? (0xFF000000u | (v & 0xFFFFFF)) : 0u);
        }
    QPainter painter(&buffer);
    // The picture side is the window's shorter side: a square, centred, so that a
    // window a little wider than high does not stretch the face.
    const int side = std::min(buffer.width(), buffer.height());
    painter.drawImage(QRect((buffer.width() - side) / 2, (buffer.height() - side) / 2, side, side), face);
}
