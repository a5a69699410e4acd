#pragma once

#include <QString>

// The card flow downloads its image into the temporary folder, where nothing else ever takes it
// away: a wizard killed in the card flow would leave gigabytes there for good. So the flow
// writes down, before the download starts, which file it downloads into, and crosses it out
// once that file is gone; the next start takes away what a record says an earlier run left,
// and nothing else. One record per user, in the program's data folder.
namespace CardImageRecord {

QString recordPath();
// Before the download into `imagePath` starts. False when the record could not be written.
bool write(const QString& imagePath);
// Crosses out the record of `imagePath` once that file is gone; it stays while the file is
// there, for the next start. True when nothing of it is left.
bool clearOnceGone(const QString& imagePath);
// At start, while this is the only wizard: removes the image an earlier run recorded and left,
// then the record. The image named must be a file called like the card's image.
void removeLeftImage();

}
