#include "transfer/diskextractor.h"
#include "filecontent.h"
#include "zipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using QArchive::DiskExtractor;
using ZipFixture::Entry;
using ZipFixture::Method;

Q_DECLARE_METATYPE(ZipFixture::Entry)
Q_DECLARE_METATYPE(ZipFixture::Options)

namespace {

using Tree = QMap<QString, QByteArray>;

// Files with their contents and empty folders (with a trailing '/'); links as "-> target".
Tree treeOf(const QString& root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            tree.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            if (QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                tree.insert(relative + QLatin1Char('/'), QByteArray());
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

// What unpacking the entries must give: files, and folder entries nothing else lies in.
Tree expectedTree(const QList<Entry>& entries)
{
    Tree tree;
    for (const Entry& e : entries) {
        const QString path = QString(e.path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (path.endsWith(QLatin1Char('/')))
            tree.insert(path, QByteArray());
        else
            tree.insert(path, e.content);
    }
    for (const QString& key : tree.keys()) {
        for (const QString& other : tree.keys()) {
            if (key.endsWith(QLatin1Char('/')) && other != key && other.startsWith(key)) {
                tree.remove(key);
                break;
            }
        }
    }
    return tree;
}

// Bit 3 of the general purpose flags in the local header of the first file entry.
bool usesDataDescriptor(const QString& zip, const QList<Entry>& entries)
{
    const QByteArray bytes = fileContent(zip);
    for (const Entry& e : entries) {
        if (!e.path.endsWith(QLatin1Char('/'))) {
            const int header = bytes.indexOf(e.path.toUtf8()) - 30;
            return header >= 0 && (quint8(bytes.at(header + 6)) & 0x08);
        }
    }
    return false;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray patterned(int size, int seed)
{
    QByteArray data(size, '\0');
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x % 7 == 0 ? x >> 8 : 'a' + x % 5);  // compressible, not trivially
    }
    return data;
}

// The outcome of one run as the owning page sees it.
struct Outcome
{
    int finished = 0;
    QList<short> errors;
    bool allOnCreatingThread = true;
    bool emittedInsideStart = false;
    bool extractorDeleted = false;
    int heard() const { return finished + errors.size(); }
};

// Runs an extractor owned by a stand-in page that deletes it from the slot, the way the map
// download page does, and waits a little past the first signal for a second one.
Outcome runExtractor(const QString& archive, const QString& output, bool singleThreaded)
{
    Outcome outcome;
    QObject page;
    QPointer<DiskExtractor> extractor = new DiskExtractor(archive, output, &page, singleThreaded);
    auto record = [&] {
        outcome.allOnCreatingThread &= QThread::currentThread() == page.thread();
        delete extractor.data();
    };
    QObject::connect(extractor, &DiskExtractor::finished, &page, [&] {
        ++outcome.finished;
        record();
    });
    QObject::connect(extractor, &DiskExtractor::error, &page, [&](short code) {
        outcome.errors << code;
        record();
    });
    extractor->start();
    outcome.emittedInsideStart = outcome.heard() > 0;
    if (!QTest::qWaitFor([&] { return outcome.heard() > 0; }, 60000))
        qWarning("no signal from the extractor");
    QTest::qWait(30);
    outcome.extractorDeleted = extractor.isNull();
    return outcome;
}

}

// Unpacking ZIP archives below a folder, refusing entries that would leave it.
class TestDiskExtractor : public QObject
{
    Q_OBJECT

private slots:
    void extractsEntries_data();
    void extractsEntries();
    void oneSignalOnTheCreatingThread_data();
    void oneSignalOnTheCreatingThread();
    void moreThan65535Entries();
    void failures_data();
    void failures();
    void unsafeEntriesWriteNothingOutside_data();
    void unsafeEntriesWriteNothingOutside();
    void outputFolderBehindALink();
    void destroyedMidRun_data();
    void destroyedMidRun();
};

void TestDiskExtractor::extractsEntries_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<ZipFixture::Options>("options");

    const QList<Entry> mapFolders {
        { QStringLiteral("Norvanta Topo/"), {}, Method::Stored, {} },
        { QStringLiteral("Norvanta Topo/Info.xml"), "<MapProduct/>", Method::Deflated, {} },
        { QStringLiteral("Norvanta Topo/tiles/0001/map.img"), patterned(70000, 1), Method::Deflated, {} },
        { QStringLiteral("Norvanta Topo/tiles/0002/map.img"), patterned(5000, 2), Method::Stored, {} },
        { QStringLiteral("Norvanta Roads/Info.xml"), "<MapProduct id=\"2\"/>", Method::Stored, {} },
        { QStringLiteral("empty folder/"), {}, Method::Stored, {} },
        { QStringLiteral("empty file.txt"), {}, Method::Stored, {} },
        { QStringLiteral("readme.txt"), "stray file", Method::Deflated, {} },
    };
    QList<Entry> allStored = mapFolders;
    for (Entry& e : allStored)
        e.method = Method::Stored;
    QList<Entry> allDeflated = mapFolders;
    for (Entry& e : allDeflated)
        e.method = Method::Deflated;

    QTest::newRow("stored") << allStored << ZipFixture::Options {};
    QTest::newRow("deflated") << allDeflated << ZipFixture::Options {};
    QTest::newRow("mixed, data descriptors") << mapFolders << ZipFixture::Options { true, false };
    QTest::newRow("stored, data descriptors") << allStored << ZipFixture::Options { true, false };
    QTest::newRow("ZIP64 fields") << mapFolders << ZipFixture::Options { false, true };
    QTest::newRow("ZIP64 fields, data descriptors") << mapFolders << ZipFixture::Options { true, true };
    // Crosses the reader's 1 MiB blocks and the inflater's output buffer.
    QTest::newRow("entries larger than a read block")
        << QList<Entry> { { QStringLiteral("a/big.bin"), patterned(3 * 1024 * 1024 + 17, 3), Method::Deflated, {} },
                          { QStringLiteral("a/big stored.bin"), patterned(2 * 1024 * 1024 + 5, 4), Method::Stored, {} } }
        << ZipFixture::Options {};
    QTest::newRow("names with accents")
        << QList<Entry> { { QStringLiteral("Données GPS/Carte côtière.gpx"), "<gpx/>", Method::Deflated, {} } }
        << ZipFixture::Options {};
    QTest::newRow("backslash separators")
        << QList<Entry> { { QStringLiteral("Norvanta Topo\\tiles\\map.img"), "tile", Method::Stored, {} } }
        << ZipFixture::Options {};
}

void TestDiskExtractor::extractsEntries()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(ZipFixture::Options, options);

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries, options));
    if (options.dataDescriptors)
        QVERIFY2(usesDataDescriptor(zip, entries), "the fixture must really use data descriptors");
    const QString output = dir.filePath(QStringLiteral("CartavoltaDownloads"));

    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.errors, QList<short>());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(treeOf(output), expectedTree(entries));
}

void TestDiskExtractor::oneSignalOnTheCreatingThread_data()
{
    QTest::addColumn<bool>("singleThreaded");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("finished");
    QTest::addColumn<QList<short>>("errors");

    for (const bool single : { false, true }) {
        const char* mode = single ? "single-threaded" : "worker thread";
        QTest::addRow("%s, success", mode) << single << "good.zip" << 1 << QList<short>();
        QTest::addRow("%s, damaged archive", mode) << single << "damaged.zip" << 0
                                                   << QList<short> { DiskExtractor::ArchiveDamaged };
        QTest::addRow("%s, missing archive", mode) << single << "missing.zip" << 0
                                                   << QList<short> { DiskExtractor::ArchiveNotFound };
    }
}

// Whatever happens, the page hears exactly once, on its own thread and never from inside
// start(); deleting the extractor from the slot is safe.
void TestDiskExtractor::oneSignalOnTheCreatingThread()
{
    QFETCH(bool, singleThreaded);
    QFETCH(QString, archive);
    QFETCH(int, finished);
    QFETCH(QList<short>, errors);

    QTemporaryDir dir;
    const QList<Entry> entries { { QStringLiteral("data/points.gpx"), patterned(300000, 5), Method::Deflated, {} },
                                 { QStringLiteral("data/routes.gpx"), "<gpx/>", Method::Stored, {} } };
    QVERIFY(ZipFixture::write(dir.filePath(QStringLiteral("good.zip")), entries));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("damaged.zip")), fileContent(dir.filePath(QStringLiteral("good.zip"))).left(5000)));
    const QString output = dir.filePath(QStringLiteral("Downloads"));

    const Outcome outcome = runExtractor(dir.filePath(archive), output, singleThreaded);
    QVERIFY(!outcome.emittedInsideStart);
    QCOMPARE(outcome.finished, finished);
    QCOMPARE(outcome.errors, errors);
    QVERIFY(outcome.allOnCreatingThread);
    QVERIFY(outcome.extractorDeleted);
    if (finished)
        QCOMPARE(treeOf(output), expectedTree(entries));
}

// Only the ZIP64 end record holds an entry count above 65535; a reader that trusts the classic
// record loses the files at the end. The bulk are repeats of one folder entry, which keeps
// the test fast: it is the count that matters, not the files.
void TestDiskExtractor::moreThan65535Entries()
{
    constexpr int Count = 65536 + 100;
    QList<Entry> entries;
    entries.reserve(Count);
    for (int i = 0; i < Count - 100; ++i)
        entries.append({ QStringLiteral("tiles/"), {}, Method::Stored, {} });
    for (int i = Count - 100; i < Count; ++i)
        entries.append({ QStringLiteral("tiles/%1.img").arg(i), QByteArray::number(i), Method::Stored, {} });
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("many.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    QVERIFY2(fileContent(zip).contains(QByteArray("PK\x06\x06", 4)), "the fixture must carry a ZIP64 end record");
    const QString output = dir.filePath(QStringLiteral("out"));

    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.errors, QList<short>());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(treeOf(output), expectedTree(entries));
}

void TestDiskExtractor::failures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<short>("code");

    QTest::newRow("missing archive") << "missing" << short(DiskExtractor::ArchiveNotFound);
    QTest::newRow("a folder as archive") << "folder" << short(DiskExtractor::ArchiveUnreadable);
    QTest::newRow("empty file") << "empty" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("garbage") << "garbage" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("cut in the middle") << "half" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("end record cut off") << "tail" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("stored data changed") << "flip stored" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("deflated data changed") << "flip deflated" << short(DiskExtractor::ArchiveDamaged);
    QTest::newRow("output folder is a file") << "output file" << short(DiskExtractor::OutputUnwritable);
    QTest::newRow("a file where a folder goes") << "file in the way" << short(DiskExtractor::OutputUnwritable);
}

void TestDiskExtractor::failures()
{
    QFETCH(QString, damage);
    QFETCH(short, code);

    QTemporaryDir dir;
    const QByteArray storedContent = patterned(4000, 6);
    const QList<Entry> entries { { QStringLiteral("map/stored.img"), storedContent, Method::Stored, {} },
                                 { QStringLiteral("map/deflated.img"), patterned(200000, 7), Method::Deflated, {} } };
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    QByteArray bytes = fileContent(zip);
    QString output = dir.filePath(QStringLiteral("out"));
    QString archive = zip;

    const int storedAt = bytes.indexOf(storedContent);
    QVERIFY(storedAt > 0);
    if (damage == QLatin1String("missing"))
        archive = dir.filePath(QStringLiteral("nothing.zip"));
    else if (damage == QLatin1String("folder"))
        archive = dir.path();
    else if (damage == QLatin1String("empty"))
        bytes.clear();
    else if (damage == QLatin1String("garbage"))
        bytes = patterned(10000, 8);
    else if (damage == QLatin1String("half"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("tail"))
        bytes.chop(10);
    else if (damage == QLatin1String("flip stored"))
        bytes[storedAt + 100] = char(bytes[storedAt + 100] ^ 0x20);
    else if (damage == QLatin1String("flip deflated"))
        bytes[storedAt + storedContent.size() + 200] = char(bytes[storedAt + storedContent.size() + 200] ^ 0x55);
    else if (damage == QLatin1String("output file"))
        QVERIFY(writeBytes(output, "not a folder"));
    else if (damage == QLatin1String("file in the way"))
        QVERIFY(QDir().mkpath(output) && writeBytes(output + QStringLiteral("/map"), "a file"));
    if (archive == zip)
        QVERIFY(writeBytes(zip, bytes));

    const Outcome outcome = runExtractor(archive, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short>({ code }));
}

void TestDiskExtractor::unsafeEntriesWriteNothingOutside_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("linkInOutput");
    QTest::addColumn<short>("code");

    const Entry before { QStringLiteral("before.txt"), "inside", Method::Stored, {} };
    const Entry after { QStringLiteral("after.txt"), "never", Method::Stored, {} };
    auto evil = [&](const char* path) {
        return QList<Entry> { before, { QString::fromUtf8(path), "evil", Method::Deflated, {} }, after };
    };
    const short unsafe = DiskExtractor::UnsafeEntryPath;
    const short unsupported = DiskExtractor::UnsupportedEntry;

    // @ROOT@ is the folder that holds the output folder; "outside" is a folder in it.
    QTest::newRow("../evil") << evil("../evil") << false << unsafe;
    QTest::newRow("a/../../evil") << evil("a/../../evil") << false << unsafe;
    QTest::newRow("climbing inside first") << evil("a/../b/../../evil") << false << unsafe;
    QTest::newRow("absolute") << evil("@ROOT@/evil") << false << unsafe;
    QTest::newRow("C:/evil") << evil("C:/evil") << false << unsafe;
    QTest::newRow("C:evil") << evil("C:evil") << false << unsafe;
    QTest::newRow("C:\\evil") << evil("C:\\evil") << false << unsafe;
    QTest::newRow("..\\evil") << evil("..\\evil") << false << unsafe;
    QTest::newRow("a\\..\\..\\evil") << evil("a\\..\\..\\evil") << false << unsafe;
    QTest::newRow("\\\\server\\share\\evil") << evil("\\\\server\\share\\evil") << false << unsafe;
    QTest::newRow("link entry to an absolute folder, then a file through it")
        << QList<Entry> { before, { QStringLiteral("link"), {}, Method::Stored, QStringLiteral("@ROOT@/outside") },
                          { QStringLiteral("link/evil"), "evil", Method::Stored, {} } }
        << false << unsupported;
    QTest::newRow("link entry climbing, then a file through it")
        << QList<Entry> { before, { QStringLiteral("link"), {}, Method::Stored, QStringLiteral("../outside") },
                          { QStringLiteral("link/evil"), "evil", Method::Stored, {} } }
        << false << unsupported;
    QTest::newRow("file through a link already in the output folder")
        << evil("link/evil") << true << unsafe;
    QTest::newRow("file named like a link already in the output folder")
        << evil("link") << true << unsafe;
}

void TestDiskExtractor::unsafeEntriesWriteNothingOutside()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, linkInOutput);
    QFETCH(short, code);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString output = root + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(output) && QDir().mkpath(root + QStringLiteral("/outside")));
    QVERIFY(writeBytes(root + QStringLiteral("/outside/keep.txt"), "user data"));
    if (linkInOutput)
        QVERIFY(QFile::link(root + QStringLiteral("/outside"), output + QStringLiteral("/link")));
    for (Entry& e : entries) {
        e.path.replace(QStringLiteral("@ROOT@"), root);
        e.symlinkTarget.replace(QStringLiteral("@ROOT@"), root);
    }
    // The archive sits outside the folder that is watched.
    const QString zip = dir.filePath(QStringLiteral("slip.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    QVERIFY2(fileContent(zip).contains(entries.at(1).path.toUtf8()), "the fixture must keep the hostile path");

    Tree before = treeOf(root);
    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short>({ code }));

    Tree now = treeOf(root);
    QCOMPARE(now.take(QStringLiteral("out/before.txt")), QByteArray("inside"));
    before.remove(QStringLiteral("out/"));
    QCOMPARE(now, before);  // outside unchanged, and the run stopped at the refused entry
    QVERIFY(!QFile::exists(QStringLiteral("/evil")) && !QFile::exists(QStringLiteral("C:")));
}

// A user's Downloads folder may well be a link to another disk.
void TestDiskExtractor::outputFolderBehindALink()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other disk/Downloads"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("other disk")), dir.filePath(QStringLiteral("home"))));
    const QList<Entry> entries { { QStringLiteral("gps/points.gpx"), "<gpx/>", Method::Deflated, {} } };
    const QString zip = dir.filePath(QStringLiteral("data.zip"));
    QVERIFY(ZipFixture::write(zip, entries));

    for (const bool single : { false, true }) {
        const Outcome outcome = runExtractor(zip, dir.filePath(QStringLiteral("home/Downloads")), single);
        QCOMPARE(outcome.errors, QList<short>());
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(fileContent(dir.filePath(QStringLiteral("other disk/Downloads/gps/points.gpx"))), QByteArray("<gpx/>"));
    }
}

void TestDiskExtractor::destroyedMidRun_data()
{
    QTest::addColumn<bool>("singleThreaded");
    QTest::newRow("worker thread") << false;
    QTest::newRow("single-threaded") << true;
}

// The page that owns the extractor goes at a page switch, mid-run: no signal, no stray access.
void TestDiskExtractor::destroyedMidRun()
{
    QFETCH(bool, singleThreaded);

    constexpr int Count = 200;
    const QByteArray tile = patterned(256 * 1024, 9);
    QList<Entry> entries;
    for (int i = 0; i < Count; ++i)
        entries.append({ QStringLiteral("map/%1.img").arg(i), tile, i % 8 ? Method::Stored : Method::Deflated, {} });
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("out"));
    const QString firstFile = output + QStringLiteral("/map/0.img");
    const QString lastFile = output + QStringLiteral("/map/%1.img").arg(Count - 1);

    int signalsHeard = 0;
    QObject listener;
    auto* page = new QObject;
    auto* extractor = new DiskExtractor(zip, output, page, singleThreaded);
    connect(extractor, &DiskExtractor::finished, &listener, [&] { ++signalsHeard; });
    connect(extractor, &DiskExtractor::error, &listener, [&] { ++signalsHeard; });
    extractor->start();
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(firstFile); }, 10000));
    delete page;
    QVERIFY2(!QFile::exists(lastFile), "the run ended before the extractor was destroyed");
    QTest::qWait(100);
    QCOMPARE(signalsHeard, 0);
}

QTEST_GUILESS_MAIN(TestDiskExtractor)
#include "tst_diskextractor.moc"
