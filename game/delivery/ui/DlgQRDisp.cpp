#include "game/delivery/ui/DlgQRDisp.h"

#include <QPainter>

#include <memory>

#include "game/delivery/BoardImageServer.h"
#include "game/graphics/QrEncoder.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kQRDispTemplate{
    821, u"QRコード表示", 161, 142, 9,
    {
        {Ctl::Custom, CDlgQRDisp::IDC_SYMBOL, u"", 0, 0, 161, 142},
    }};
// clang-format on

} // namespace

QImage MakeQrImage(const char* text) {
    auto qr = std::make_unique<CQrEncoder>();
    if (!qr->Encode(text, 0)) return QImage();
    const int n = qr->Size();
    const int side = n + 8;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            if (qr->IsDark(x, y)) image.setPixel(x + 4, y + 4, 1);
    return image;
}

void CQrSymbolWnd::SetSymbol(QImage symbol) {
    symbol_ = std::move(symbol);
    Invalidate();
}

const MessageMap* CQrSymbolWnd::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CQrSymbolWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CQrSymbolWnd::OnPaint);
    return &map;
}

LRESULT CQrSymbolWnd::OnPaint(WPARAM, LPARAM lp) {
    Render(*reinterpret_cast<PaintContext*>(lp)->buffer);
    return 0;
}

void CQrSymbolWnd::Render(QImage& buffer) const {
    buffer.fill(QColor(240, 240, 240));
    if (symbol_.isNull()) return;
    // A square of 64/92 of the height, a little left of the middle, with a wider
    // margin below than above.
    const int h = buffer.height();
    const QRect square(h * 15 / 92, h * 10 / 92, h * 64 / 92, h * 64 / 92);
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(square, symbol_);
}

CDlgQRDisp::CDlgQRDisp(uint32_t hostAddress, int port, CWnd* parent)
    : CDialog(&kQRDispTemplate, parent), hostAddress_(hostAddress), port_(port) {}

BOOL CDlgQRDisp::OnInitDialog() {
    SetDarkTitleBar(this);
    // The symbol is only a picture: with the focus it would take Esc from the window.
    AttachPicture(IDC_SYMBOL, symbol_);
    // No known address: the window stays empty rather than showing a wrong code.
    if (hostAddress_ != 0) symbol_.SetSymbol(MakeQrImage(DeliveryUrl(hostAddress_, port_).c_str()));
    CDialog::OnInitDialog();
    return TRUE;
}
