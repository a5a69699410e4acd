#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Draws a scalable picture from the resources at the given size (page illustrations: 230 x 164).
QPixmap svgPixmap(const QString& path, const QSize& size = QSize(230, 164));

class QLabel;

// Shows a page illustration in `label` and names it for screen readers.
void showIllustration(QLabel* label, const QString& path, const QSize& size = QSize(230, 164));
// What the illustration at `path` shows, in the current language; empty for a picture unknown here.
QString illustrationName(const QString& path);
