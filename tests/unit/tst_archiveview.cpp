// The central directory as the writers side by side find it, and the views of an archive that
// let each of them read its own entries only.
#include "transfer/archivesource.h"
#include "transfer/archiveview.h"
#include "transfer/centraldirectory.h"
#include "transfer/extractionjob.h"
#include "filecontent.h"
#include "zipfixture.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>

using QArchive::ArchiveSource;
using QArchive::ArchiveView;
using QArchive::CentralDirectory;
using ZipFixture::Entry;
using ZipFixture::Method;

// Lets the options be a column of test data that QFETCH can read back.
Q_DECLARE_METATYPE(ZipFixture::Options)

namespace {

using Contents = QList<std::pair<QString, QByteArray>>;  // entry name, bytes, in reading order

// One folder entry and count - 1 files, so tiles(1) is the folder alone. File 7 is
// "Topo/0/tile-000007.img" and holds 7 * 7919 = 55433 three times over (1 + 7 % 5); file 50 begins
// the subfolder "1". Names, bytes and sizes vary, so a mix-up of neighbouring entries shows in a
// comparison.
QList<Entry> tiles(int count, Method method = Method::Deflated)
{
    QList<Entry> entries { { QStringLiteral("Topo/"), {}, Method::Stored, {} } };
    for (int i = 1; i < count; ++i) {
        const QString name = QStringLiteral("Topo/%1/tile-%2.img").arg(i / 50).arg(i, 6, 10, QLatin1Char('0'));
        entries.append({ name, QByteArray::number(i * 7919).repeated(1 + i % 5), method, {} });
    }
    return entries;
}

// The list readThrough() should give for these entries, in the same form, so the two can be
// compared directly.
Contents contentsOf(const QList<Entry>& entries)
{
    Contents contents;
    for (const Entry& e : entries)
        contents.append({ e.path, e.content });
    return contents;
}

// Every entry a reader of `archive` (or of `view` of it) gives, in order, with its bytes; a
// failure as an entry named "!" with the reader's reason.
Contents readThrough(const QString& archive, std::optional<ArchiveView> view = std::nullopt)
{
    Contents contents;
    ArchiveSource source(archive, std::move(view));
    // A failure to open gives a list of one "!" entry, which cannot equal the contents of real
    // entries.
    if (!source.open())
        return { { QStringLiteral("!"), archive_error_string(source.reader()) } };
    source.setSkimming(false);
    archive_entry* entry = nullptr;
    int read;
    while ((read = archive_read_next_header(source.reader(), &entry)) == ARCHIVE_OK) {
        QByteArray bytes;
        char buffer[4096];
        la_ssize_t got;
        // 0 ends the entry, a negative number is an error. The buffer is smaller than large
        // entries, so the bytes are gathered piece by piece.
        while ((got = archive_read_data(source.reader(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, int(got));
        // The entries read so far stay in front of the "!", so a failed comparison shows how far
        // the reader came.
        if (got < 0)
            return contents << std::pair { QStringLiteral("!"), QByteArray(archive_error_string(source.reader())) };
        contents.append({ QString::fromUtf8(archive_entry_pathname_utf8(entry)), bytes });
    }
    // The loop also ends on errors. Without this line a broken archive would look like a short
    // one, with no reason given.
    if (read != ARCHIVE_EOF)
        contents.append({ QStringLiteral("!"), archive_error_string(source.reader()) });
    return contents;
}

// Reads the directory from memory, so a changed layout can be checked before it is written to
// disk.
std::optional<CentralDirectory> directoryOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QArchive::readCentralDirectory(buffer);
}

// Where each entry's local header is: its name's next appearance (the entries lie in order),
// less the header before it.
QList<qint64> localHeadersByName(const QByteArray& bytes, const QList<Entry>& entries)
{
    QList<qint64> offsets;
    qsizetype from = 0;
    for (const Entry& e : entries) {
        // Searching on from the last hit finds the local header's name before the directory's
        // copy, since the directory follows all the entries. The data must not contain a name,
        // which holds for stored tiles: their bytes are digits.
        from = bytes.indexOf(e.path.toUtf8(), from);
        // The name follows 30 fixed bytes: the first one is found at 30, so its header is at 0.
        offsets.append(from - 30);
    }
    return offsets;
}

// Sorted, because records may come in another order than the entries they point to; the result can
// then be matched with the file's layout by index.
QList<qint64> sortedLocalHeaders(const CentralDirectory& directory)
{
    QList<qint64> offsets;
    for (const QArchive::CentralRecord& record : directory.records)
        offsets.append(record.localHeader);
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// A small classic archive taken apart, to be put together in other layouts.
struct Parts
{
    QByteArray entries;  // the local headers and data
    QList<QByteArray> records;
    QByteArray endRecord;

    static Parts of(const QByteArray& zip)
    {
        Parts parts;
        // The end record is the last 22 bytes only when the archive has no comment. The 32-bit
        // size and offset at 12 and 16 hold the real numbers as long as there are no ZIP64 end
        // records.
        parts.endRecord = zip.right(22);
        const qint64 size = qFromLittleEndian<quint32>(parts.endRecord.constData() + 12);
        const qint64 offset = qFromLittleEndian<quint32>(parts.endRecord.constData() + 16);
        parts.entries = zip.left(offset);
        for (qint64 at = offset; at < offset + size;) {
            const char* p = zip.constData() + at;
            // 46 fixed bytes plus name, extra field and comment, whose lengths are at 28, 30 and
            // 32. The record of "Topo/" has no extra field or comment and takes 46 + 5 = 51 bytes.
            const qint64 length = 46 + qFromLittleEndian<quint16>(p + 28) + qFromLittleEndian<quint16>(p + 30)
                + qFromLittleEndian<quint16>(p + 32);
            parts.records.append(zip.mid(at, length));
            at += length;
        }
        return parts;
    }

    // The records given, in that order, after `before` + the entries; `between` before the
    // end record, which says where the records are as if neither had been added.
    QByteArray joined(const QList<QByteArray>& withRecords, const QByteArray& before = {}, const QByteArray& between = {}) const
    {
        QByteArray directory;
        for (const QByteArray& record : withRecords)
            directory += record;
        QByteArray end = endRecord;
        // Both counts (this disk and in total) and the directory's size follow the records given,
        // while the offset at 16 stays. With 300 bytes in front, that offset and those in the
        // records are therefore 300 too small.
        qToLittleEndian<quint16>(quint16(withRecords.size()), end.data() + 8);
        qToLittleEndian<quint16>(quint16(withRecords.size()), end.data() + 10);
        qToLittleEndian<quint32>(quint32(directory.size()), end.data() + 12);
        return before + entries + directory + between + end;
    }
};

using Tree = QMap<QString, QByteArray>;

Tree treeOf(const QString& root)
{
    Tree tree;
    // Hidden files are listed as well, so nothing left behind by a writer goes unnoticed. Folders
    // are not, so an empty one makes no difference.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the root make the trees of two output folders comparable.
        tree.insert(QDir(root).relativeFilePath(path), fileContent(path));
    }
    return tree;
}

// Unpacks `archive` into `output` with `writers` side by side; the error detail, empty on success.
QString unpack(const QString& archive, const QString& output, int writers)
{
    QArchive::ExtractionJob job(archive, output, QArchive::DiskExtractor::ExistingFiles::Replace, writers);
    QArchive::ExtractionJob::Step step;
    // Each step does part of the work and says whether more is left, so the loop needs no body.
    while ((step = job.step()) == QArchive::ExtractionJob::Step::More) {
    }
    if (step == QArchive::ExtractionJob::Step::Done)
        return QString();
    // Code and detail together as text let a test compare two failed runs as easily as two good
    // ones.
    return QStringLiteral("error %1: %2").arg(job.errorCode()).arg(job.errorDetail());
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

// QTest runs each test once for every row its _data partner adds. The three go from the parsed
// directory, to reading through a view of it, to whole extractions by several writers.
class TestArchiveView : public QObject
{
    Q_OBJECT
private slots:
    void directoryOfPlainArchives_data();
    void directoryOfPlainArchives();
    void viewsHoldTheirEntriesOnly_data();
    void viewsHoldTheirEntriesOnly();
    void otherLayouts_data();
    void otherLayouts();
};

void TestArchiveView::directoryOfPlainArchives_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<ZipFixture::Options>("options");
    QTest::addColumn<QByteArray>("comment");

    QTest::newRow("classic") << 40 << ZipFixture::Options {} << QByteArray();
    // The three flags are dataDescriptors, zip64 and madeByDos, in that order.
    QTest::newRow("data descriptors") << 40 << ZipFixture::Options { true, false, false } << QByteArray();
    // The local header offsets then lie in the ZIP64 extra fields.
    QTest::newRow("ZIP64 extra fields") << 40 << ZipFixture::Options { false, true, false } << QByteArray();
    QTest::newRow("comment") << 40 << ZipFixture::Options {} << QByteArray("Norvanta Topo 2026, tiles of the north");
    // Above 65535 entries the writer adds the ZIP64 end records by itself, though the offsets stay
    // in the 32-bit fields.
    QTest::newRow("ZIP64 end records") << 65540 << ZipFixture::Options {} << QByteArray();
    QTest::newRow("one entry") << 1 << ZipFixture::Options {} << QByteArray();
}

void TestArchiveView::directoryOfPlainArchives()
{
    QFETCH(int, count);
    QFETCH(ZipFixture::Options, options);
    QFETCH(QByteArray, comment);

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    // Stored, so that the data is plain digits and localHeadersByName() cannot take it for a name.
    const QList<Entry> entries = tiles(count, Method::Stored);
    QVERIFY(ZipFixture::write(zip, entries, options));
    QByteArray bytes = fileContent(zip);
    if (!comment.isEmpty()) {
        // The last two bytes of the end record state the comment's length. They must be set before
        // the comment is appended, while they are still the last two.
        qToLittleEndian<quint16>(quint16(comment.size()), bytes.data() + bytes.size() - 2);
        bytes += comment;
    }

    const std::optional<CentralDirectory> directory = directoryOf(bytes);
    QVERIFY(directory);
    QCOMPARE(directory->records.size(), entries.size());
    // The entries were written in list order, so their headers ascend and the sorted offsets line
    // up with them one by one.
    QCOMPARE(sortedLocalHeaders(*directory), localHeadersByName(bytes, entries));
    for (const QArchive::CentralRecord& record : directory->records) {
        QCOMPARE(bytes.mid(record.position, 4), QByteArray("PK\001\002"));
        // offsetField counts from the start of the record. With ZIP64 fields the offset of "Topo/"
        // lies at 46 + 5 + 4 + 16 = 71, after the name, the tag and the two sizes, and is 8 bytes
        // wide.
        const QByteArray field = bytes.mid(record.position + record.offsetField, record.offsetWidth);
        const qint64 stored = record.offsetWidth == 8 ? qFromLittleEndian<qint64>(field.constData())
                                                      : qFromLittleEndian<quint32>(field.constData());
        QCOMPARE(stored, record.localHeader);
    }
    // The end record has 22 bytes without its comment.
    const qint64 endRecord = bytes.size() - comment.size() - 22;
    // The last record must end exactly where the next structure begins. That is the end record, or
    // else the ZIP64 end record and its locator, which take 56 + 20 = 76 bytes before it.
    QCOMPARE(directory->records.last().position + directory->records.last().length,
             endRecord - (count > 65535 || options.zip64 ? 76 : 0));
}

void TestArchiveView::viewsHoldTheirEntriesOnly_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<ZipFixture::Options>("options");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");

    // Each row asks for the entries from first up to, but not including, end: 17 and 18 mean entry
    // 17 alone.
    const ZipFixture::Options classic;
    const ZipFixture::Options descriptors { true, false, false };
    const ZipFixture::Options zip64 { false, true, false };
    QTest::newRow("first share") << 30 << classic << 0 << 10;
    QTest::newRow("middle share") << 30 << classic << 10 << 20;
    QTest::newRow("last share") << 30 << classic << 20 << 30;
    QTest::newRow("one entry") << 30 << classic << 17 << 18;
    QTest::newRow("data descriptors") << 30 << descriptors << 12 << 25;
    QTest::newRow("offsets in ZIP64 extra fields") << 30 << zip64 << 5 << 29;
    // Leaves out the first two entries and still has 65538, so the view itself is beyond what a
    // 16-bit count can hold.
    QTest::newRow("more than 65535 entries in one view") << 65540 << classic << 2 << 65540;
}

void TestArchiveView::viewsHoldTheirEntriesOnly()
{
    QFETCH(int, count);
    QFETCH(ZipFixture::Options, options);
    QFETCH(int, first);
    QFETCH(int, end);

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    // Each deflated entry takes a libarchive writer of its own in deflateRaw(), so the row with
    // 65540 entries is stored instead.
    const QList<Entry> entries = tiles(count, count > 1000 ? Method::Stored : Method::Deflated);
    QVERIFY(ZipFixture::write(zip, entries, options));
    QFile file(zip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<CentralDirectory> directory = QArchive::readCentralDirectory(file);
    QVERIFY(directory);
    // Header i now belongs to entry i, as the entries were written in this order; first and end
    // can index both lists.
    const QList<qint64> offsets = sortedLocalHeaders(*directory);
    // A share ends where the next entry's header begins. After the last entry there is none: with
    // 30 entries and end 30, at(30) would be out of range, so the limit is the largest number.
    const qint64 to = end < offsets.size() ? offsets.at(end) : std::numeric_limits<qint64>::max();

    const ArchiveView view = ArchiveView::ofEntries(*directory, offsets.at(first), to);
    // Content is compared as well as names, so an entry read from a wrong offset fails even if the
    // count is right.
    QCOMPARE(readThrough(zip, view), contentsOf(entries.mid(first, end - first)));
    // The whole file, for comparison, as the header pass reads it.
    QCOMPARE(readThrough(zip).size(), entries.size());
}

void TestArchiveView::otherLayouts_data()
{
    QTest::addColumn<QByteArray>("layout");
    // Whether readCentralDirectory() is expected to accept the layout; otherwise it must give
    // nothing.
    QTest::addColumn<bool>("plain");

    QTest::newRow("records in another order than the entries") << QByteArray("reversed") << true;
    QTest::newRow("data before the archive") << QByteArray("prefixed") << false;
    QTest::newRow("two records for one local header") << QByteArray("doubled") << false;
    QTest::newRow("bytes between the records and the end record") << QByteArray("gap") << false;
    QTest::newRow("no end record") << QByteArray("cut") << false;
}

// Writers side by side unpack what one writer does, whether the archive is laid out plainly
// (each then reads a view of its entries) or not (each then reads the whole archive).
void TestArchiveView::otherLayouts()
{
    QFETCH(QByteArray, layout);
    QFETCH(bool, plain);

    QTemporaryDir dir;
    const QString classic = dir.filePath(QStringLiteral("classic.zip"));
    const QList<Entry> entries = tiles(60);
    QVERIFY(ZipFixture::write(classic, entries));
    // Works on this archive because it is written with default options: no comment and no ZIP64
    // records.
    const Parts parts = Parts::of(fileContent(classic));
    QCOMPARE(parts.records.size(), entries.size());

    QByteArray bytes;
    if (layout == "reversed") {
        QList<QByteArray> records = parts.records;
        // The records alone are turned round. Each still carries the right offset, so the archive
        // stays plain.
        std::reverse(records.begin(), records.end());
        bytes = parts.joined(records);
    } else if (layout == "prefixed") {
        // Every stated offset is now 300 less than the real position.
        bytes = parts.joined(parts.records, QByteArray(300, 'x'));
    } else if (layout == "doubled") {
        // The eighth entry gets a second record, and the end record says 61 to match, so the
        // counts agree and only the repeated offset gives it away.
        bytes = parts.joined(parts.records + QList<QByteArray> { parts.records.at(7) });
    } else if (layout == "gap") {
        // The directory is where the end record says, but ends 40 bytes before the end record
        // begins.
        bytes = parts.joined(parts.records, {}, QByteArray(40, '\0'));
    } else {
        // Takes off the whole end record, leaving entries and records as they were.
        bytes = parts.joined(parts.records).chopped(22);
    }
    QCOMPARE(directoryOf(bytes).has_value(), plain);

    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    QVERIFY(writeBytes(zip, bytes));
    const QString alone = dir.filePath(QStringLiteral("alone"));
    const QString sideBySide = dir.filePath(QStringLiteral("side-by-side"));
    const QString oneWriter = unpack(zip, alone, 1);
    // The error text is part of the comparison: an archive that one writer cannot unpack must fail
    // the same way with four.
    QCOMPARE(unpack(zip, sideBySide, 4), oneWriter);
    // Checked after a failure too, so both runs must also leave the same files behind.
    QCOMPARE(treeOf(sideBySide), treeOf(alone));
    // Two empty trees would be equal as well; the count, 59 files from 60 entries, shows that the
    // files were really unpacked.
    if (plain)
        QCOMPARE(treeOf(sideBySide).size(), entries.size() - 1);  // all but the folder
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestArchiveView)
#include "tst_archiveview.moc"
