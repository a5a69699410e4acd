/*
 * Presents a ZIP file, or a slice of it, as one run of bytes pieced together from stretches of the
 * file and end records made in memory. The builders append pieces in view order, with m_size as
 * both the length so far and the start of the next piece. read() walks the pieces from the wanted
 * position, then overwrites the local header offsets that moved in the caller's buffer, so the
 * file stays as it is.
 */
#include "transfer/archiveview.h"

#include "transfer/centraldirectory.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace QArchive {

namespace {

constexpr quint64 All16 = 0xffff;
constexpr quint64 All32 = 0xffffffff;

// Little-endian, as ZIP stores numbers: 0x0102 with width 2 becomes the bytes 02 01.
void put(QByteArray& out, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char(value >> (8 * i) & 0xff));
}

// The end records of a directory of `count` records, `size` bytes, at `offset`, written at
// `at`; with the ZIP64 ones where a classic field is too small.
QByteArray endRecords(qint64 count, qint64 size, qint64 offset, qint64 at)
{
    QByteArray out;
    // Equality counts too, because all ones in a classic field sends a reader to the ZIP64 record:
    // 65535 entries already need it.
    if (quint64(count) >= All16 || quint64(size) >= All32 || quint64(offset) >= All32) {
        out.append("PK\006\006", 4);
        put(out, 44, 8);  // the size of the rest of the record
        put(out, 45, 2);  // made by, needed: 4.5
        put(out, 45, 2);
        put(out, 0, 4);  // this disk, the directory's disk
        put(out, 0, 4);
        put(out, quint64(count), 8);
        put(out, quint64(count), 8);
        put(out, quint64(size), 8);
        put(out, quint64(offset), 8);
        out.append("PK\006\007", 4);
        put(out, 0, 4);  // the disk of the ZIP64 end record
        put(out, quint64(at), 8);
        put(out, 1, 4);  // disks in all
    }
    out.append("PK\005\006", 4);
    put(out, 0, 2);
    put(out, 0, 2);
    // Each field is capped on its own: 70000 entries become 65535 here, while a small size or
    // offset keeps its real value.
    put(out, std::min<quint64>(quint64(count), All16), 2);
    put(out, std::min<quint64>(quint64(count), All16), 2);
    put(out, std::min<quint64>(quint64(size), All32), 4);
    put(out, std::min<quint64>(quint64(offset), All32), 4);
    put(out, 0, 2);  // no comment
    return out;
}

}

ArchiveView ArchiveView::wholeFile(qint64 size)
{
    ArchiveView view;
    view.appendFile(0, size);
    return view;
}

ArchiveView ArchiveView::ofEntries(const CentralDirectory& directory, qint64 from, qint64 to)
{
    ArchiveView view;
    view.appendFile(from, directory.offset - from);
    const qint64 recordsAt = view.m_size;
    qint64 count = 0;
    for (const CentralRecord& record : directory.records) {
        if (record.localHeader < from || record.localHeader >= to)
            continue;
        // Must precede appendFile, while m_size is still where this record will start. With `from`
        // 1000, a header at 1200 is patched to 200. Going in view order also keeps m_patches
        // sorted for the search in read().
        view.m_patches.append({ view.m_size + record.offsetField, quint64(record.localHeader - from), record.offsetWidth });
        view.appendFile(record.position, record.length);
        ++count;
    }
    view.appendMade(endRecords(count, view.m_size - recordsAt, recordsAt, view.m_size));
    return view;
}

void ArchiveView::appendFile(qint64 fileStart, qint64 length)
{
    if (length <= 0)
        return;
    // Neighbouring records are one piece.
    if (!m_pieces.isEmpty()) {
        Piece& last = m_pieces.last();
        // The made piece has a negative fileStart and is never extended.
        if (last.fileStart >= 0 && last.fileStart + last.length == fileStart) {
            last.length += length;
            m_size += length;
            return;
        }
    }
    m_pieces.append({ m_size, length, fileStart });
    m_size += length;
}

void ArchiveView::appendMade(const QByteArray& bytes)
{
    m_made = bytes;
    m_pieces.append({ m_size, bytes.size(), -1 });
    m_size += bytes.size();
}

qint64 ArchiveView::read(QIODevice& file, qint64 position, char* into, qint64 length) const
{
    const qint64 from = position;
    qint64 done = 0;
    auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
                                  [](qint64 at, const Piece& p) { return at < p.start; });
    if (piece == m_pieces.begin())
        return 0;
    // The search gave the first piece beyond the position, so the one before it is wanted: with
    // pieces at 0 and 4000, position 4100 steps back to the second.
    for (--piece; done < length && piece != m_pieces.end(); ++piece) {
        const qint64 inPiece = position - piece->start;
        const qint64 wanted = std::min(length - done, piece->length - inPiece);
        if (wanted <= 0)
            continue;
        qint64 got = wanted;
        if (piece->fileStart < 0) {
            std::memcpy(into + done, m_made.constData() + inPiece, size_t(wanted));
        } else {
            if (!file.seek(piece->fileStart + inPiece))
                return -1;
            got = file.read(into + done, wanted);
            if (got < 0)
                return -1;
        }
        done += got;
        position += got;
        if (got < wanted)
            break;  // the file is shorter than it was
    }
    // The offsets that differ from the file's, where they fall into what was read.
    auto patch = std::lower_bound(m_patches.begin(), m_patches.end(), from - 7,
                                  [](const Patch& p, qint64 at) { return p.at < at; });
    // A patch is up to 8 bytes wide, so the search began 7 bytes early to catch one that starts
    // before this read; the check on each byte keeps only the part inside it.
    for (; patch != m_patches.end() && patch->at < from + done; ++patch) {
        for (int i = 0; i < patch->width; ++i) {
            const qint64 at = patch->at + i;
            if (at >= from && at < from + done)
                into[at - from] = char(patch->value >> (8 * i) & 0xff);
        }
    }
    return done;
}

}
