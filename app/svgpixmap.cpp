#include "app/svgpixmap.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QPixmap svgPixmap(const QString& path, const QSize& size)
{
    // Drawn at the screen's pixel ratio so illustrations stay sharp on high-density screens.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sizes here are in device pixels: 230 × 164 at a ratio of 1.5 needs 345 × 246. With the ratio
    // set on the pixmap before the painter starts, drawing to a 230 × 164 rectangle fills it
    // exactly.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared first; if the file cannot be loaded,
    // the result stays transparent.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}
