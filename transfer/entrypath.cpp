#include "transfer/entrypath.h"

#include <QStringDecoder>
#include <QStringList>

namespace QArchive {

namespace {

bool isDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 128;
}

bool onlyDotsAndSpaces(QStringView part)
{
    for (const QChar c : part) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// Code page 437 from 0x80 up; below it is ASCII.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

QChar cp437(quint8 byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(Cp437High[byte - 0x80]);
}

bool isShiftJisLead(quint8 byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isShiftJisTrail(quint8 byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

}

bool cleanEntryPath(const QString& archivePath, QString* relativePath)
{
    QString path = archivePath;
    // Archives made on Windows may separate with backslashes; treating them as separators is
    // also what keeps "..\x" from climbing once the path reaches a Windows file system.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || isDriveLetter(path))
        return false;

    // Views of the parts: an archive of many thousand entries is cleaned without a string
    // for each part, and a path that needs no change is kept as it is.
    const QList<QStringView> parts = QStringView(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QList<QStringView> kept;
    kept.reserve(parts.size());
    for (const QStringView part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (onlyDotsAndSpaces(part))
            return false;
#ifdef Q_OS_WIN
        if (part.contains(QLatin1Char(':')) || part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
            return false;
#endif
        kept.append(part);
    }
    qsizetype joined = kept.isEmpty() ? 0 : kept.size() - 1;
    for (const QStringView part : std::as_const(kept))
        joined += part.size();
    if (joined == path.size()) {
        *relativePath = path;  // every part kept, one slash between each
        return true;
    }
    QString clean;
    clean.reserve(joined);
    for (const QStringView part : std::as_const(kept)) {
        if (!clean.isEmpty())
            clean += QLatin1Char('/');
        clean += part;
    }
    *relativePath = clean;
    return true;
}

QString decodeEntryName(const QByteArray& stored)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(stored);
    if (!utf8.hasError())
        return asUtf8;

    // Japanese Windows writes these names in Shift-JIS, whose two-byte characters may end in
    // 0x5C ("表" is 95 5C, "ソ" 83 5C): taken for a backslash, that byte would split the name
    // into folders. So the bytes are paired the Shift-JIS way, left to right (a lead byte
    // 81-9F or E0-FC with the trail byte 40-7E or 80-FC after it), and a 0x5C that ends a pair
    // becomes U+FF3C FULLWIDTH REVERSE SOLIDUS, which looks like what the archive meant and
    // which code page 437 never yields, so names stay distinct. A 0x5C that ends no pair is a
    // backslash, a separator as everywhere. Everything else is code page 437: a Shift-JIS name
    // comes out garbled but whole, a Western one right. The cost: a code page 437 name with a
    // backslash right after one of those lead letters ("Café\x") keeps that backslash as U+FF3C;
    // archivers write '/' between folders, so such names are rare.
    QString name;
    name.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const quint8 byte = quint8(stored.at(i));
        if (isShiftJisLead(byte) && i + 1 < stored.size() && isShiftJisTrail(quint8(stored.at(i + 1)))) {
            const quint8 trail = quint8(stored.at(++i));
            name += cp437(byte);
            name += trail == 0x5C ? QChar(0xFF3C) : cp437(trail);
        } else {
            name += cp437(byte);
        }
    }
    return name;
}

QString numberedFileName(const QString& fileName, int number)
{
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

bool EntryPathClaims::claim(const QString& relativePath, bool folder, QString* earlier)
{
    // Every folder on the way is claimed as one, so that a file cannot take its name later.
    // Entries mostly follow their folder's: once a folder is claimed with all its parents, the
    // next entry in it claims its own name only.
    const qsizetype lastSlash = relativePath.lastIndexOf(QLatin1Char('/'));
    const QString parent = lastSlash < 0 ? QString() : relativePath.left(lastSlash);
    if (!parent.isEmpty() && m_claimedFolders.contains(parent)) {
        const QString key = relativePath.toCaseFolded();
        const auto found = m_claims.constFind(key);
        if (found == m_claims.cend()) {
            m_claims.insert(key, { relativePath, folder });
            if (folder)
                m_claimedFolders.insert(relativePath);
            return true;
        }
        if (!found->folder || !folder) {
            *earlier = found->path;
            return false;
        }
        m_claimedFolders.insert(relativePath);
        return true;
    }
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += (i ? QStringLiteral("/") : QString()) + parts.at(i);
        const bool isFolder = folder || i + 1 < parts.size();
        const QString key = path.toCaseFolded();
        const auto found = m_claims.constFind(key);
        if (found == m_claims.cend()) {
            m_claims.insert(key, { path, isFolder });
            continue;
        }
        if (!found->folder || !isFolder) {
            *earlier = found->path;
            return false;
        }
    }
    if (!parent.isEmpty())
        m_claimedFolders.insert(parent);
    if (folder)
        m_claimedFolders.insert(relativePath);
    return true;
}

bool EntryPathClaims::contains(const QString& relativePath) const
{
    return m_claims.contains(relativePath.toCaseFolded());
}

}
