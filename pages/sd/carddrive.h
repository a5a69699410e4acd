#pragma once

#include <QList>
#include <QString>

// The card flow's view of the drives: the platform's drive functions in Qt types, and the few
// files on a drive that tell a card from a GPS unit. A drive is named by its root; paths on it are
// the root followed by a path such as "/garmin/gmapsupp.img".
namespace CardDrive {

struct Drive
{
    QString root;
    QString label; // as the drive list shows it: "MAPS (E:/)", or the bare root without a label
};

// The removable drives with a medium, in the platform's order.
QList<Drive> removableDrives();

QString imageFolder(const QString& root);
QString imagePath(const QString& root);
bool hasImage(const QString& root);

// A GPS unit connected as a drive, rather than the card itself: it carries GarminDevice.xml, or it
// is a Garmin-made device without a map image (a Garmin device holding an image is the card).
bool isGpsUnit(const QString& root);

bool isReadOnly(const QString& root);
bool isPresent(const QString& root);
// Bytes free for the user; -1 when unknown.
qint64 freeBytes(const QString& root);

}
