#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Writes small ZIP archives for tests. Paths are stored byte for byte as given, hostile ones
// included ("../x", "/x", "C:x", "..\\x"), and so are the raw names, sizes and checksums of
// legacy or damaged archives.
namespace ZipFixture {

enum class Method { Stored, Deflated };

struct Entry
{
    QString path;  // a path ending in '/' is a folder entry
    QByteArray content;
    Method method = Method::Deflated;
    QString symlinkTarget;  // when set, the entry is a symbolic link and content is ignored

    // Raw header fields for legacy and damaged archives; the classic layout only.
    QByteArray rawName;        // when set, the stored name bytes in place of path's UTF-8
    bool utf8Flag = true;      // bit 11 of the general purpose flags: "the name is UTF-8"
    qint64 declaredSize = -1;  // the uncompressed size the headers state; -1: the real one
    bool badCrc = false;       // the headers state a checksum the data does not have
    QByteArray localName;      // when set, the local header's name differs from the record's
    // The date and time of the headers, local time as DOS keeps it (invalid: 2024-01-01 00:00),
    // and, when not -1, an extended timestamp field with this modification time (seconds since
    // 1970, UTC) in the local header and the record.
    QDateTime dosTime;
    qint64 extendedMtime = -1;
};

struct Options
{
    // With data descriptors the archive comes from libarchive's writer, which puts the sizes and
    // checksum of every entry after its data (bit 3 of the general purpose flags). Without, it is
    // laid out the classic way, sizes in the local headers, as most archivers do.
    bool dataDescriptors = false;
    // ZIP64 extra fields on every entry even when the sizes would fit in 32 bits. Archives of
    // more than 65535 entries get the ZIP64 end records either way.
    bool zip64 = false;
    // Made by MS-DOS (host 0), as Windows' built-in ZIP writes, in place of Unix (host 3): the
    // reader then takes attributes the DOS way and treats backslashes as separators.
    bool madeByDos = false;
};

bool write(const QString& zipPath, const QList<Entry>& entries, Options options = {});

// The entry paths as libarchive's reader reports them, in order; empty when unreadable.
QStringList entryNames(const QString& zipPath);

}
