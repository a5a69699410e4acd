#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Draws a scalable picture from the resources at the given size (page illustrations: 230 x 164).
QPixmap svgPixmap(const QString& path, const QSize& size = QSize(230, 164));
