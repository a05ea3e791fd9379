/*
 * Turns the network client's state into status bar icons in two independent steps. NetStatusShown
 * reduces the running flag and the peer list to one flag for each pane, and NetStatusIcon paints
 * the picture for a pane number. The pane enumeration ties them together, indexing both the flags
 * and the table of drawing functions. No state is kept between calls.
 */
#include "Kestrivandole/NetStatusIcons.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "shared/distsearch/NetPacket.h"

namespace kestrivandole {

std::array<bool, NETPANE_COUNT> NetStatusShown(bool running, std::span<const NetPeerInfo> peers) {
    std::array<bool, NETPANE_COUNT> shown{};
    if (!running) return shown;
    shown[NETPANE_CONNECTION] = true;
    for (const NetPeerInfo& p : peers) {
        switch (p.kind) {
        case NET_KIND_WORKER: shown[NETPANE_WORKERS] = true; break;
        case NET_KIND_KEEPALIVE: shown[NETPANE_SERVERS] = true; break;
        case NET_KIND_HUMAN:
        case NET_KIND_COMPUTER:
        case NET_KIND_SRV_COMPUTER: shown[NETPANE_PLAYERS] = true; break;
        // Peers of other kinds light no pane; several of one kind just set the same flag again.
        default: break;
        }
    }
    return shown;
}

namespace {

constexpr int kSide = 16;

// A plug on its cord: the link to the network.
void DrawConnection(QPainter& p) {
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 5), QPointF(15, 5));
    p.drawLine(QPointF(11, 11), QPointF(15, 11));
    p.setPen(QPen(QColor(0x20, 0x60, 0x20), 1));
    p.setBrush(QColor(0x40, 0xB0, 0x40));
    // Half coordinates centre the one-unit pen on whole pixels: the edge at 5.5 covers 5 to 6 and
    // stays sharp under antialiasing.
    p.drawRoundedRect(QRectF(5.5, 2.5, 6, 11), 2, 2);
    p.setPen(QPen(QColor(0x20, 0x60, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
    // Without this, drawPath would fill the open curve with the plug's green.
    p.setBrush(Qt::NoBrush);
    QPainterPath cord;
    cord.moveTo(5.5, 8);
    cord.cubicTo(2, 8, 4, 13, 1, 14);
    p.drawPath(cord);
}

// A processor chip with its pins: a worker.
void DrawWorker(QPainter& p) {
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    for (int i = 0; i < 3; ++i) {
        // Lines at 5.5, 8 and 10.5 cross the whole chip; the body painted next covers their
        // middles, leaving pins on all four sides.
        const double at = 5.5 + 2.5 * i;
        p.drawLine(QPointF(at, 1), QPointF(at, 15));
        p.drawLine(QPointF(1, at), QPointF(15, at));
    }
    p.setBrush(QColor(0x30, 0x50, 0x90));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    p.setBrush(QColor(0xD0, 0xB0, 0x40));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(6, 6, 4, 4));
}

// A tower case with two drive bays and a lamp: a server.
void DrawServer(QPainter& p) {
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0x90, 0x90, 0xA0));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setBrush(QColor(0x50, 0x50, 0x60));
    p.drawRect(QRectF(5.5, 3.5, 5, 2));
    p.drawRect(QRectF(5.5, 7.5, 5, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0xE0, 0x30));
    p.drawEllipse(QRectF(9, 11, 2, 2));
}

// Head and shoulders: a player.
void DrawPlayer(QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x30, 0x10), 1));
    p.setBrush(QColor(0xF0, 0xA0, 0x40));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2, 15.5);
    body.cubicTo(2, 8.5, 14, 8.5, 14, 15.5);
    body.closeSubpath();
    p.drawPath(body);
}

QIcon Draw(void (*draw)(QPainter&)) {
    QPixmap pixmap(kSide, kSide);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting must finish before the icon takes the pixmap.
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon NetStatusIcon(int pane) {
    // Entries follow the pane enumeration's order; a pane added there without a function here
    // would leave a null pointer to be called.
    static constexpr void (*kDraw[NETPANE_COUNT])(QPainter&) = {DrawConnection, DrawWorker, DrawServer, DrawPlayer};
    return pane >= 0 && pane < NETPANE_COUNT ? Draw(kDraw[pane]) : QIcon();
}

} // namespace kestrivandole
