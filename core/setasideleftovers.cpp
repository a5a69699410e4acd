/*
 * Finds the run folders whose journal says they were committed, adds up what they still hold, and
 * keeps a plain text record, one folder a line, of those the user knows about. The list from
 * find() can be narrowed by untold() against that record; remember() then replaces the record as a
 * whole, so a list holding only the new leftovers would drop the folders told earlier. Nothing is
 * cached: every call reads the disk again.
 */
#include "core/setasideleftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

namespace SetAsideLeftovers {

namespace {

// The journal every run keeps in its run folder (MapFolderReplacement).
const QString JournalName = QStringLiteral(".cartavolta-journal.json");

bool isCommitted(const QString& journalPath)
{
    QFile journal(journalPath);
    // The size is checked before reading, so an oversized file is never loaded. A missing journal,
    // or one over 4 MiB, counts as not committed.
    if (!journal.open(QIODevice::ReadOnly) || journal.size() > 4 * 1024 * 1024)
        return false;
    // Broken JSON ends as false too: it parses to a null document, whose object is empty and lacks
    // the key.
    return QJsonDocument::fromJson(journal.readAll()).object().value(QStringLiteral("committed")).toBool();
}

qint64 bytesBelow(const QString& folder)
{
    qint64 bytes = 0;
    // Hidden and system files count towards the total; symbolic links do not, since their targets
    // lie elsewhere.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

QStringList toldFolders(const QString& toldRecord)
{
    QFile record(toldRecord);
    // Without a readable record nothing counts as told, so untold() returns every leftover.
    if (!record.open(QIODevice::ReadOnly) || record.size() > 1024 * 1024)
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}

QList<Leftover> find(const QString& setAsideFolder)
{
    QList<Leftover> leftovers;
    const QFileInfoList runs =
        QDir(setAsideFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                           QDir::Name);
    for (const QFileInfo& run : runs) {
        if (isCommitted(run.absoluteFilePath() + QLatin1Char('/') + JournalName))
            leftovers.append({ run.absoluteFilePath(), bytesBelow(run.absoluteFilePath()) });
    }
    return leftovers;
}

QList<Leftover> untold(const QList<Leftover>& leftovers, const QString& toldRecord)
{
    const QStringList told = toldFolders(toldRecord);
    QList<Leftover> result;
    for (const Leftover& leftover : leftovers) {
        // Compares whole paths exactly, case included: the same folder reached by another spelling
        // counts as untold.
        if (!told.contains(leftover.folder))
            result.append(leftover);
    }
    return result;
}

bool remember(const QList<Leftover>& leftovers, const QString& toldRecord)
{
    if (leftovers.isEmpty())
        return !QFileInfo::exists(toldRecord) || QFile::remove(toldRecord);
    // QSaveFile does not create missing folders. A failure here shows up when the record is
    // opened.
    QDir().mkpath(QFileInfo(toldRecord).absolutePath());
    QByteArray bytes;
    for (const Leftover& leftover : leftovers)
        bytes += leftover.folder.toUtf8() + '\n';
    // The new text replaces the old record only at commit(), so a failed write leaves the former
    // record whole.
    QSaveFile record(toldRecord);
    return record.open(QIODevice::WriteOnly) && record.write(bytes) == bytes.size() && record.commit();
}

}
