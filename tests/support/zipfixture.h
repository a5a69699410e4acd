#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writes small ZIP archives for tests. Paths are stored byte for byte as given, hostile ones
// included ("../x", "/x", "C:x", "..\\x").
namespace ZipFixture {

enum class Method { Stored, Deflated };

struct Entry
{
    QString path;  // a path ending in '/' is a folder entry
    QByteArray content;
    Method method = Method::Deflated;
    QString symlinkTarget;  // when set, the entry is a symbolic link and content is ignored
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
};

bool write(const QString& zipPath, const QList<Entry>& entries, Options options = {});

// The entry paths as libarchive's reader reports them, in order; empty when unreadable.
QStringList entryNames(const QString& zipPath);

}
