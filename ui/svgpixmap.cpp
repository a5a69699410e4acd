/*
 * Renders a picture file into a transparent pixmap and finds the words that describe it to screen
 * readers. showIllustration joins the two: one path goes to svgPixmap for the image and to
 * illustrationName for the text. The names sit in a constant table as source texts and are
 * translated at each lookup, so a label keeps its old wording after a language change until it is
 * shown again.
 */
#include "ui/svgpixmap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

QPixmap svgPixmap(const QString& path, const QSize& size)
{
    // Drawn at the screen's pixel ratio so illustrations stay sharp on high-density screens.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2 the default 230 x 164 becomes 460 x 328 device pixels; the ratio set next
    // makes them count as 230 x 164 again in layouts.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are uninitialised and would show wherever the drawing leaves gaps.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    // The target is in logical units, since the painter already scales by the pixmap's ratio.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

namespace {

struct Illustration
{
    const char* path;
    const char* name;
};

// Every page illustration, by what it shows.
const Illustration illustrations[] = {
    { ":/images/image-choose-language.svg", QT_TRANSLATE_NOOP("Illustration", "Choice of language") },
    { ":/images/install-uninstall-maps.svg", QT_TRANSLATE_NOOP("Illustration", "Installing and removing maps") },
    { ":/images/image-product-key.svg", QT_TRANSLATE_NOOP("Illustration", "Product key") },
    { ":/images/image-speed-connection.svg", QT_TRANSLATE_NOOP("Illustration", "Fast internet connection") },
    { ":/images/image-version-up-to-date.svg", QT_TRANSLATE_NOOP("Illustration", "Map up to date") },
    { ":/images/attention.svg", QT_TRANSLATE_NOOP("Illustration", "Attention") },
    { ":/images/image-download-to-sd.svg", QT_TRANSLATE_NOOP("Illustration", "Download to the microSD card") },
    { ":/images/image-eject-sd.svg", QT_TRANSLATE_NOOP("Illustration", "Ejecting the microSD card") },
    { ":/images/image-download-to-pc.svg", QT_TRANSLATE_NOOP("Illustration", "Download to the PC") },
    { ":/images/uninstalling-maps.svg", QT_TRANSLATE_NOOP("Illustration", "Removing maps") },
    { ":/images/image-download-basecamp.svg", QT_TRANSLATE_NOOP("Illustration", "Download of the planning program") },
    { ":/images/image-needhelp-insert-sd.png",
      QT_TRANSLATE_NOOP("Illustration", "How to insert the microSD card into the card reader") },
    { ":/images/sd-disable-read-only.png",
      QT_TRANSLATE_NOOP("Illustration", "How to slide the card's lock switch away from LOCK") },
};

}

QString illustrationName(const QString& path)
{
    for (const Illustration& illustration : illustrations) {
        if (path == QLatin1String(illustration.path))
            return QCoreApplication::translate("Illustration", illustration.name);
    }
    return QString();
}

void showIllustration(QLabel* label, const QString& path, const QSize& size)
{
    label->setPixmap(svgPixmap(path, size));
    // For a path outside the table this clears the name left by an earlier picture.
    label->setAccessibleName(illustrationName(path));
}
