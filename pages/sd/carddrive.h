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

enum class ImageState {
    Missing,
    Present,     // of the expected length, or of any length when that is not known
    WrongLength, // cut short by a copy that did not end, or not the product's image
};
// What the card holds as its map image; expectedSize below 0 means unknown.
ImageState imageState(const QString& root, qint64 expectedSize);

// A new image is written under this name beside the old one and replaces it once it has been
// read back whole; what is found there otherwise was left by a copy that was cut short.
QString unfinishedImagePath(const QString& root);
// Removes such a leftover from a card that is present; true when none is left.
bool removeUnfinishedImage(const QString& root);
// What the card's free space says: a card that is out, or one that does not tell its free
// space, is neither full nor roomy, and the room rules never add up a failed reading.
struct FreeSpace
{
    enum class State { CardMissing, Unreadable, Known };
    State state = State::CardMissing;
    qint64 bytes = 0; // Known only
};
FreeSpace freeSpace(const QString& root);

// Where a new image of `size` bytes goes on a card with `free` bytes free.
enum class Placement {
    Beside,         // beside the old image, which stays until the new one is read back whole
    InPlaceOfOld,   // only once the old image is removed
    NoRoom,         // not even then
};
Placement placementFor(const QString& root, qint64 free, qint64 size);
// Removes the map image; true when none is left.
bool removeImage(const QString& root);
// Puts the unfinished image in the place of the old one in one step and waits until the card
// holds the change; false, with the reason in errorText, when that fails.
bool replaceImage(const QString& root, QString* errorText = nullptr);

// A GPS unit connected as a drive, rather than the card itself: it carries GarminDevice.xml, or it
// is a Garmin-made device without a map image (a Garmin device holding an image is the card).
bool isGpsUnit(const QString& root);

bool isReadOnly(const QString& root);
bool isPresent(const QString& root);
// Bytes free for the user; -1 when unknown.
qint64 freeBytes(const QString& root);

}
