/*
 * Draws the program's icons with QPainter onto a transparent square pixmap, with every coordinate
 * a fraction of the side so one drawing fits any size. picture() sets up antialiasing and hands
 * the painter to draw(), which chooses the shapes for each Picture. The three sheet pictures share
 * the page drawn by sheet().
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui
{

namespace
{

const QColor outline(40, 40, 40);
const QColor green(0, 128, 0);
const QColor red(192, 0, 0);
const QColor blue(0, 0, 160);
const QColor paper(255, 255, 255);
const QColor grey(160, 160, 160);
const QColor yellow(255, 224, 64);

void sheet(QPainter& p, qreal s)
{
    p.setPen(QPen(outline, s / 24.0));
    p.setBrush(paper);
    p.drawRect(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
    p.setPen(QPen(grey, s / 24.0));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(s * 0.3, s * (0.25 + i * 0.13)), QPointF(s * 0.7, s * (0.25 + i * 0.13)));
}

void draw(QPainter& p, Picture which, qreal s)
{
    // w is the badge stroke width, a seventh of the side; bars are 1.2 w thick, about 4.1 pixels
    // at s = 24.
    const qreal w = s / 7.0;
    switch (which) {
    case Picture::Add:
        sheet(p, s);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        // Both bars are centred on x = 0.75 s and y = 0.45 s + 0.6 w, so they cross in the middle
        // and form a plus over the page's lower right.
        p.drawRect(QRectF(s * 0.55, s * 0.45, s * 0.4, w * 1.2));
        p.drawRect(QRectF(s * 0.75 - w * 0.6, s * 0.25 + w * 0.6 - s * 0.0, w * 1.2, s * 0.4));
        break;
    case Picture::Remove:
        sheet(p, s);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRect(QRectF(s * 0.5, s * 0.6, s * 0.45, w * 1.2));
        break;
    case Picture::Clear:
        sheet(p, s);
        p.setPen(QPen(red, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.9, s * 0.9));
        p.drawLine(QPointF(s * 0.9, s * 0.5), QPointF(s * 0.5, s * 0.9));
        break;
    case Picture::Calculate: {
        p.setPen(QPen(outline, s / 24.0));
        p.setBrush(QColor(200, 200, 210));
        p.drawRoundedRect(QRectF(s * 0.15, s * 0.05, s * 0.7, s * 0.9), s * 0.08, s * 0.08);
        p.setBrush(QColor(180, 220, 180));
        p.drawRect(QRectF(s * 0.25, s * 0.12, s * 0.5, s * 0.2));
        p.setBrush(blue);
        p.setPen(Qt::NoPen);
        // A 3 by 3 grid of keys under the display, columns 0.18 and rows 0.16 of the side apart.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRect(QRectF(s * (0.25 + c * 0.18), s * (0.42 + r * 0.16), s * 0.12, s * 0.1));
        break;
    }
    case Picture::Print:
        p.setPen(QPen(outline, s / 24.0));
        p.setBrush(paper);
        p.drawRect(QRectF(s * 0.28, s * 0.06, s * 0.44, s * 0.4));
        p.setBrush(grey);
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.38, s * 0.84, s * 0.36), s * 0.05, s * 0.05);
        p.setBrush(paper);
        p.drawRect(QRectF(s * 0.25, s * 0.62, s * 0.5, s * 0.32));
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawEllipse(QRectF(s * 0.78, s * 0.45, s * 0.08, s * 0.08));
        break;
    case Picture::Exit: {
        p.setPen(QPen(outline, s / 20.0));
        p.setBrush(QColor(150, 90, 40));
        p.drawRect(QRectF(s * 0.1, s * 0.08, s * 0.45, s * 0.84));
        p.setPen(QPen(red, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.45, s * 0.5), QPointF(s * 0.92, s * 0.5));
        p.drawLine(QPointF(s * 0.92, s * 0.5), QPointF(s * 0.75, s * 0.33));
        p.drawLine(QPointF(s * 0.92, s * 0.5), QPointF(s * 0.75, s * 0.67));
        break;
    }
    case Picture::Database:
        p.setPen(QPen(outline, s / 16.0));
        p.setBrush(yellow);
        p.drawRect(QRectF(s * 0.15, s * 0.2, s * 0.7, s * 0.6));
        p.drawEllipse(QRectF(s * 0.15, s * 0.68, s * 0.7, s * 0.24));
        p.setPen(Qt::NoPen);
        // With no pen, this rectangle paints over the upper arc of the bottom ellipse inside the
        // body, leaving only its lower curve as the cylinder's base.
        p.drawRect(QRectF(s * 0.18, s * 0.6, s * 0.64, s * 0.2));
        p.setPen(QPen(outline, s / 16.0));
        p.drawEllipse(QRectF(s * 0.15, s * 0.08, s * 0.7, s * 0.24));
        break;
    case Picture::Sync:
        p.setPen(QPen(blue, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the blue arc runs from 30° to 180° and the green
        // one from 210° to 360°, leaving two 30° gaps.
        p.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 30 * 16, 150 * 16);
        p.setPen(QPen(green, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), 210 * 16, 150 * 16);
        break;
    case Picture::Send:
        // Three envelopes are drawn from the back (i = 2) forward, each 0.12 s further left and
        // 0.096 s lower than the one behind, so nearer ones cover farther ones.
        for (int i = 2; i >= 0; --i) {
            const qreal o = i * s * 0.12;
            p.setPen(QPen(outline, s / 20.0));
            p.setBrush(paper);
            p.drawRect(QRectF(s * 0.08 + o, s * 0.3 - o * 0.8, s * 0.62, s * 0.42));
            p.drawLine(QPointF(s * 0.08 + o, s * 0.3 - o * 0.8), QPointF(s * 0.39 + o, s * 0.52 - o * 0.8));
            p.drawLine(QPointF(s * 0.7 + o, s * 0.3 - o * 0.8), QPointF(s * 0.39 + o, s * 0.52 - o * 0.8));
        }
        break;
    }
}

} // namespace

QIcon picture(Picture which, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, which, size);
    p.end();
    return QIcon(pm);
}

} // namespace ui
