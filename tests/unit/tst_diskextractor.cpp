#include "transfer/diskextractor.h"
#include "transfer/extractionplan.h"
#include "filecontent.h"
#include "failingdestination.h"
#include "platform/fileworkqueue.h"
#include "scopedenv.h"
#include "zipfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <sched.h>
#include <ctime>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

using QArchive::DiskExtractor;
using ZipFixture::Entry;
using ZipFixture::Method;

Q_DECLARE_METATYPE(ZipFixture::Entry)
Q_DECLARE_METATYPE(ZipFixture::Options)
Q_DECLARE_METATYPE(QArchive::DiskExtractor::ExistingFiles)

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

// The writer count every extractor of this pass of the suite is given unless a test sets its
// own (0: the extractor's choice, which is one writer for archives this small); see main().
int suiteWriters = 0;

// The outcome of one run as the owning page sees it.
struct Outcome
{
    int finished = 0;
    QList<short> errors;
    QString errorDetail;
    QStringList renamed;  // "entry path -> written path"
    QList<std::pair<qint64, qint64>> progress;  // written, total
    bool progressAfterTheEnd = false;
    bool allOnCreatingThread = true;
    bool emittedInsideStart = false;
    bool extractorDeleted = false;
    int heard() const { return finished + errors.size(); }
};

// Runs an extractor owned by a stand-in page that deletes it from the slot, the way the map
// download page does, and waits a little past the first signal for a second one.
Outcome runExtractor(const QString& archive, const QString& output, bool singleThreaded,
                     DiskExtractor::ExistingFiles existing = DiskExtractor::ExistingFiles::Replace,
                     int writers = -1)
{
    Outcome outcome;
    QObject page;
    QPointer<DiskExtractor> extractor = new DiskExtractor(archive, output, &page, singleThreaded);
    extractor->setExistingFiles(existing);
    extractor->setWriterCount(writers < 0 ? suiteWriters : writers);
    QObject::connect(extractor, &DiskExtractor::progress, &page, [&](qint64 written, qint64 total) {
        outcome.progress.append({ written, total });
        outcome.progressAfterTheEnd |= outcome.heard() > 0;
        outcome.allOnCreatingThread &= QThread::currentThread() == page.thread();
    });
    auto record = [&] {
        outcome.errorDetail = extractor->errorDetail();
        for (const DiskExtractor::RenamedEntry& renamed : extractor->renamedEntries())
            outcome.renamed << renamed.entryPath + QStringLiteral(" -> ") + renamed.writtenPath;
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

// An entry whose name is stored as the given bytes, without the UTF-8 flag unless told.
Entry rawEntry(const QByteArray& name, const QByteArray& content, bool utf8Flag = false)
{
    Entry e { QString::fromLatin1(name), content, Method::Deflated, {} };
    e.rawName = name;
    e.utf8Flag = utf8Flag;
    return e;
}

Entry utf8EntryWithoutFlag(const QString& path, const QByteArray& content)
{
    Entry e { path, content, Method::Deflated, {} };
    e.utf8Flag = false;
    return e;
}

// Tiles of a map in a few folders, all about one size, so that every writer gets several.
QList<Entry> tiles(int count, int size, int seed)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({ QStringLiteral("Topo/%1/%2.img").arg(i % 3).arg(i), patterned(size + i, seed + i),
                         i % 4 == 3 ? Method::Stored : Method::Deflated, {} });
    return entries;
}

bool writeFiles(const QString& root, const Tree& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        if (it.key().endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
        } else if (!QDir().mkpath(QFileInfo(path).path()) || !writeBytes(path, it.value())) {
            return false;
        }
    }
    return true;
}

// The process may write files up to `bytes` long for the object's life; a longer write fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_set = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_previous {};
    bool m_set = false;
    void (*m_previousHandler)(int) = nullptr;
};

// While it lives, this thread and the threads it starts run on the processor it is on now.
class OneProcessor
{
public:
    OneProcessor()
    {
        m_pinned = ::sched_getaffinity(0, sizeof m_previous, &m_previous) == 0;
        const int processor = ::sched_getcpu();
        if (!m_pinned || processor < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        m_pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (m_pinned)
            ::sched_setaffinity(0, sizeof m_previous, &m_previous);
    }

private:
    cpu_set_t m_previous {};
    bool m_pinned = false;
};

QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The threads not in `before` run only when no other thread of the processor wants to: whatever
// they wake runs at once, before they go on.
void runLast(const QStringList& before)
{
    for (const QString& id : threadIds()) {
        if (before.contains(id))
            continue;
        const sched_param none {};
        ::sched_setscheduler(id.toInt(), SCHED_IDLE, &none);
    }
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
    void outputFull_data();
    void outputFull();
    void namesWithoutTheUtf8Flag_data();
    void namesWithoutTheUtf8Flag();
    void duplicateEntryPaths_data();
    void duplicateEntryPaths();
    void damagedEntryLeavesNothingBehind_data();
    void damagedEntryLeavesNothingBehind();
    void existingFiles_data();
    void existingFiles();
    void failureTakesBackWhatEveryWriterWrote_data();
    void failureTakesBackWhatEveryWriterWrote();
    void progressRisesToTheTotal_data();
    void progressRisesToTheTotal();
    void existingFilesAsWithOneWriter_data();
    void existingFilesAsWithOneWriter();
    void sharesFollowThePackedBytes_data();
    void sharesFollowThePackedBytes();
    void writersLeaveTheFileModeMaskAsItWas();
    void noThreadOutlivesTheResult_data();
    void noThreadOutlivesTheResult();
    void localHeaderDisagreeingWithItsRecord_data();
    void localHeaderDisagreeingWithItsRecord();
    void localHeaderCheckedAgainstItsRecord_data();
    void localHeaderCheckedAgainstItsRecord();
    void modificationTimes_data();
    void modificationTimes();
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

    const Tree before = treeOf(root);
    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short>({ code }));

    // Outside unchanged, and nothing of the run left inside either.
    QCOMPARE(treeOf(root), before);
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
    QTest::addColumn<int>("writers");
    QTest::newRow("worker thread") << false << 0;
    QTest::newRow("single-threaded") << true << 0;
    QTest::newRow("1 writer") << false << 1;
    QTest::newRow("2 writers") << false << 2;
    QTest::newRow("4 writers") << false << 4;
}

// The page that owns the extractor goes at a page switch, mid-run: no signal, no stray access.
void TestDiskExtractor::destroyedMidRun()
{
    QFETCH(bool, singleThreaded);
    QFETCH(int, writers);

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
    extractor->setWriterCount(writers ? writers : suiteWriters);
    connect(extractor, &DiskExtractor::finished, &listener, [&] { ++signalsHeard; });
    connect(extractor, &DiskExtractor::error, &listener, [&] { ++signalsHeard; });
    extractor->start();
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(firstFile); }, 10000));
    delete page;
    QVERIFY2(!QFile::exists(lastFile), "the run ended before the extractor was destroyed");
    // An unfinished run is no unpacked archive: what it wrote goes (in the background), the
    // folder it made too.
    platform::FileWorkQueue::instance()->waitUntilDone();
    QVERIFY(!QFile::exists(firstFile));
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/map"))));
    QTest::qWait(100);
    QCOMPARE(signalsHeard, 0);
}

void TestDiskExtractor::outputFull_data()
{
    QTest::addColumn<bool>("fullVolume");  // else a file size limit
    QTest::addColumn<bool>("singleThreaded");
    QTest::addColumn<int>("reason");  // the system's, which the detail names
    QTest::newRow("volume full, worker thread") << true << false << ENOSPC;
    QTest::newRow("volume full, single-threaded") << true << true << ENOSPC;
    QTest::newRow("file too large, worker thread") << false << false << EFBIG;
    QTest::newRow("file too large, single-threaded") << false << true << EFBIG;
}

// A write that fails for want of room ends the run with OutputFull and takes back what the run
// wrote, instead of leaving short files behind a "finished".
void TestDiskExtractor::outputFull()
{
    QFETCH(bool, fullVolume);
    QFETCH(bool, singleThreaded);
    QFETCH(int, reason);

    constexpr qint64 Room = 1024 * 1024;
    QTemporaryDir dir;
    const QList<Entry> entries { { QStringLiteral("first.gpx"), "<gpx/>", Method::Stored, {} },
                                 { QStringLiteral("Topo/map.img"), patterned(3 * int(Room), 10), Method::Deflated, {} },
                                 { QStringLiteral("last.gpx"), "<gpx/>", Method::Stored, {} } };
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("volume/out"));

    std::unique_ptr<SmallVolume> volume;
    if (fullVolume) {
        volume = std::make_unique<SmallVolume>(dir.filePath(QStringLiteral("volume")), Room);
        if (!volume->isMounted())
            QSKIP(qPrintable(QStringLiteral("a full volume needs a tmpfs mount: ") + volume->errorString()));
    }
    QVERIFY(writeFiles(output, { { QStringLiteral("keep.txt"), "the user's" } }));
    const Tree before = treeOf(output);

    Outcome outcome;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!fullVolume) {
            limit = std::make_unique<FileSizeLimit>(Room);
            QVERIFY(limit->isSet());
        }
        outcome = runExtractor(zip, output, singleThreaded);
    }
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short> { DiskExtractor::OutputFull });
    QVERIFY2(outcome.errorDetail.contains(QStringLiteral("Topo/map.img")), qPrintable(outcome.errorDetail));
    QVERIFY2(outcome.errorDetail.contains(QString::fromStdString(std::generic_category().message(reason))),
             qPrintable(outcome.errorDetail));
    QCOMPARE(treeOf(output), before);
}

void TestDiskExtractor::namesWithoutTheUtf8Flag_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("madeByDos");
    QTest::addColumn<Tree>("expected");

    // Windows' own ZIP and older archivers store names in the code page of the machine, without
    // the flag; the format's own choice for those is code page 437.
    QTest::newRow("code page 437, two names that differ in one letter")
        << QList<Entry> { rawEntry("B\x84r.gpx", "a umlaut"), rawEntry("B\x94r.gpx", "o umlaut") } << false
        << Tree { { QStringLiteral("Bär.gpx"), "a umlaut" }, { QStringLiteral("Bör.gpx"), "o umlaut" } };
    QTest::newRow("code page 437 from MS-DOS, backslashes between folders")
        << QList<Entry> { rawEntry("C\x93te/plan.gpx", "plan"), rawEntry("C\x93te\\Stra\xe1" "e\\\x9a" "ber.gpx", "street") }
        << true
        << Tree { { QStringLiteral("Côte/plan.gpx"), "plan" }, { QStringLiteral("Côte/Straße/Über.gpx"), "street" } };
    QTest::newRow("UTF-8 without the flag")
        << QList<Entry> { utf8EntryWithoutFlag(QStringLiteral("Données GPS/Carte côtière.gpx"), "coast") } << false
        << Tree { { QStringLiteral("Données GPS/Carte côtière.gpx"), "coast" } };
    // "ソフト" is 83 5C 83 74 83 67 and "表" 95 5C in Shift-JIS: their 5C is no backslash. Read
    // in code page 437 they cannot come out right, but they must stay whole names.
    QTest::newRow("Shift-JIS with 5C as second byte")
        << QList<Entry> { rawEntry("\x83\x5C\x83\x74\x83\x67/\x95\x5C.gpx", "table"),
                          rawEntry("\x83\x5C\x83\x74\x83\x67\\\x8E\xA6.gpx", "shown") }
        << true
        << Tree { { QStringLiteral("â＼âtâg/ò＼.gpx"), "table" }, { QStringLiteral("â＼âtâg/Äª.gpx"), "shown" } };
}

void TestDiskExtractor::namesWithoutTheUtf8Flag()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, madeByDos);
    QFETCH(Tree, expected);

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("legacy.zip"));
    ZipFixture::Options options;
    options.madeByDos = madeByDos;
    QVERIFY(ZipFixture::write(zip, entries, options));
    const QString output = dir.filePath(QStringLiteral("out"));

    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.errors, QList<short>());
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(treeOf(output), expected);
}

void TestDiskExtractor::duplicateEntryPaths_data()
{
    QTest::addColumn<QList<Entry>>("entries");

    auto file = [](const char* path, const QByteArray& content) {
        return Entry { QString::fromUtf8(path), content, Method::Stored, {} };
    };
    QTest::newRow("one path twice") << QList<Entry> { file("Trails/north.gpx", "first"), file("Trails/north.gpx", "second") };
    QTest::newRow("letter case") << QList<Entry> { file("Trails/North.gpx", "first"), file("trails/north.GPX", "second") };
    QTest::newRow("accented letter case") << QList<Entry> { file("Été.gpx", "first"), file("éTÉ.gpx", "second") };
    QTest::newRow("code page 437 and UTF-8 spelling")
        << QList<Entry> { rawEntry("B\x84r.gpx", "first"), file("Bär.gpx", "second") };
    QTest::newRow("backslash and slash") << QList<Entry> { file("Trails\\north.gpx", "first"), file("Trails/north.gpx", "second") };
    QTest::newRow("a file, then a folder of that name")
        << QList<Entry> { file("Trails", "first"), file("trails/north.gpx", "second") };
    QTest::newRow("a folder entry, then a file of that name")
        << QList<Entry> { file("data/", {}), file("DATA", "second") };
    // In a folder an earlier entry already claimed.
    QTest::newRow("letter case, in a folder claimed before")
        << QList<Entry> { file("Trails/a.gpx", "a"), file("Trails/North.gpx", "first"), file("Trails/north.GPX", "second") };
    QTest::newRow("a folder entry, then a file of that name, in a folder claimed before")
        << QList<Entry> { file("Trails/a.gpx", "a"), file("Trails/x/", {}), file("Trails/X", "second") };
    QTest::newRow("a file, then a folder of that name, in a folder claimed before")
        << QList<Entry> { file("Trails/a.gpx", "a"), file("Trails/b", "first"), file("Trails/B/c.gpx", "second") };
    QTest::newRow("one path spelt with ./ and //")
        << QList<Entry> { file("Trails/./north.gpx", "first"), file("Trails//north.gpx", "second") };
}

// Two entries for one file would leave only the later one: on Windows, where letter case does
// not tell files apart, even two that differ in case. Such an archive is refused before
// anything is written.
void TestDiskExtractor::duplicateEntryPaths()
{
    QFETCH(QList<Entry>, entries);

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("twice.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("out"));
    QVERIFY(writeFiles(output, { { QStringLiteral("keep.txt"), "the user's" } }));

    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short> { DiskExtractor::DuplicateEntryPath });
    QCOMPARE(treeOf(output), (Tree { { QStringLiteral("keep.txt"), "the user's" } }));
}

void TestDiskExtractor::damagedEntryLeavesNothingBehind_data()
{
    QTest::addColumn<Entry>("damaged");
    QTest::addColumn<DiskExtractor::ExistingFiles>("existing");

    constexpr qint64 FourGiB = qint64(4) * 1024 * 1024 * 1024;
    const QByteArray content = patterned(6000, 11);
    auto entry = [&](Method method) { return Entry { QStringLiteral("Topo/damaged.img"), content, method, {} }; };
    const auto replace = DiskExtractor::ExistingFiles::Replace;

    Entry e = entry(Method::Stored);
    e.badCrc = true;
    QTest::newRow("bad checksum, stored") << e << replace;
    e = entry(Method::Deflated);
    e.badCrc = true;
    QTest::newRow("bad checksum, deflated") << e << replace;
    QTest::newRow("bad checksum, written beside the user's files") << e << DiskExtractor::ExistingFiles::WriteBeside;
    e = entry(Method::Deflated);
    e.declaredSize = content.size() - 100;
    QTest::newRow("more data than declared") << e << replace;
    e = entry(Method::Stored);
    e.declaredSize = content.size() + 100;
    QTest::newRow("less data than declared") << e << replace;
    // The reader compares only the low 32 bits of the two; trusting the declared size made a
    // 4 GiB file out of the few real bytes.
    e = entry(Method::Stored);
    e.declaredSize = content.size() + FourGiB;
    QTest::newRow("declared 4 GiB more than the data, stored") << e << replace;
    e = entry(Method::Deflated);
    e.declaredSize = content.size() + FourGiB;
    QTest::newRow("declared 4 GiB more than the data, deflated") << e << replace;
    QTest::newRow("a name flagged UTF-8 that is not")
        << rawEntry("Topo/d\x84maged.img", content, true) << replace;
}

// Whatever goes wrong, the output folder is left as it was: the files and folders the run made
// are removed, a file it replaced comes back, and what the user had there stays.
void TestDiskExtractor::damagedEntryLeavesNothingBehind()
{
    QFETCH(Entry, damaged);
    QFETCH(DiskExtractor::ExistingFiles, existing);

    QTemporaryDir dir;
    const QList<Entry> entries { { QStringLiteral("notes.txt"), "from the archive", Method::Deflated, {} },
                                 { QStringLiteral("Fresh/first.gpx"), patterned(3000, 12), Method::Deflated, {} },
                                 { QStringLiteral("Trails/second.gpx"), "<gpx/>", Method::Stored, {} },
                                 damaged,
                                 { QStringLiteral("after.gpx"), "<gpx/>", Method::Stored, {} } };
    const QString zip = dir.filePath(QStringLiteral("damaged.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("out"));
    QVERIFY(writeFiles(output, { { QStringLiteral("notes.txt"), "the user's notes" },
                                 { QStringLiteral("Trails/mine.gpx"), "the user's trail" },
                                 { QStringLiteral("Empty/"), {} } }));
    const Tree before = treeOf(output);

    const Outcome outcome = runExtractor(zip, output, false, existing);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short> { DiskExtractor::ArchiveDamaged });
    QCOMPARE(treeOf(output), before);
}

void TestDiskExtractor::existingFiles_data()
{
    QTest::addColumn<DiskExtractor::ExistingFiles>("existing");
    QTest::addColumn<Tree>("expected");
    QTest::addColumn<QStringList>("renamed");

    QTest::newRow("replaced") << DiskExtractor::ExistingFiles::Replace
                              << Tree { { QStringLiteral("notes.txt"), "new notes" },
                                        { QStringLiteral("notes (2).txt"), "more notes" },
                                        { QStringLiteral("README"), "new readme" },
                                        { QStringLiteral("Taxes/2024.pdf"), "new taxes" },
                                        { QStringLiteral("Taxes/2025.pdf"), "next taxes" },
                                        { QStringLiteral(".config"), "new config" },
                                        { QStringLiteral("trails.tar.gz"), "new trails" },
                                        { QStringLiteral("photo.jpg"), "the user's photo" } }
                              << QStringList();
    // "notes (2).txt" is a name of the archive's own, so the next free one is taken.
    QTest::newRow("written beside") << DiskExtractor::ExistingFiles::WriteBeside
                                    << Tree { { QStringLiteral("notes.txt"), "the user's notes" },
                                              { QStringLiteral("notes (2).txt"), "more notes" },
                                              { QStringLiteral("notes (3).txt"), "new notes" },
                                              { QStringLiteral("README"), "the user's readme" },
                                              { QStringLiteral("README (2)"), "new readme" },
                                              { QStringLiteral("Taxes/2024.pdf"), "the user's taxes" },
                                              { QStringLiteral("Taxes/2024 (2).pdf"), "new taxes" },
                                              { QStringLiteral("Taxes/2025.pdf"), "next taxes" },
                                              { QStringLiteral(".config"), "the user's config" },
                                              { QStringLiteral(".config (2)"), "new config" },
                                              { QStringLiteral("trails.tar.gz"), "the user's trails" },
                                              { QStringLiteral("trails.tar (2).gz"), "new trails" },
                                              { QStringLiteral("photo.jpg"), "the user's photo" } }
                                    << QStringList { QStringLiteral("notes.txt -> notes (3).txt"),
                                                     QStringLiteral("README -> README (2)"),
                                                     QStringLiteral("Taxes/2024.pdf -> Taxes/2024 (2).pdf"),
                                                     QStringLiteral(".config -> .config (2)"),
                                                     QStringLiteral("trails.tar.gz -> trails.tar (2).gz") };
}

void TestDiskExtractor::existingFiles()
{
    QFETCH(DiskExtractor::ExistingFiles, existing);
    QFETCH(Tree, expected);
    QFETCH(QStringList, renamed);

    QTemporaryDir dir;
    const QList<Entry> entries { { QStringLiteral("notes.txt"), "new notes", Method::Deflated, {} },
                                 { QStringLiteral("README"), "new readme", Method::Stored, {} },
                                 { QStringLiteral("Taxes/"), {}, Method::Stored, {} },
                                 { QStringLiteral("Taxes/2024.pdf"), "new taxes", Method::Deflated, {} },
                                 { QStringLiteral("Taxes/2025.pdf"), "next taxes", Method::Deflated, {} },
                                 { QStringLiteral("notes (2).txt"), "more notes", Method::Stored, {} },
                                 { QStringLiteral(".config"), "new config", Method::Stored, {} },
                                 { QStringLiteral("trails.tar.gz"), "new trails", Method::Stored, {} } };
    const QString zip = dir.filePath(QStringLiteral("data.zip"));
    QVERIFY(ZipFixture::write(zip, entries));

    for (const bool single : { false, true }) {
        const QString out = dir.filePath(single ? QStringLiteral("single") : QStringLiteral("worker"));
        QVERIFY(writeFiles(out, { { QStringLiteral("notes.txt"), "the user's notes" },
                                  { QStringLiteral("README"), "the user's readme" },
                                  { QStringLiteral("Taxes/2024.pdf"), "the user's taxes" },
                                  { QStringLiteral(".config"), "the user's config" },
                                  { QStringLiteral("trails.tar.gz"), "the user's trails" },
                                  { QStringLiteral("photo.jpg"), "the user's photo" } }));
        const Outcome outcome = runExtractor(zip, out, single, existing);
        QCOMPARE(outcome.errors, QList<short>());
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(treeOf(out), expected);
        QCOMPARE(outcome.renamed, renamed);
    }
}

void TestDiskExtractor::failureTakesBackWhatEveryWriterWrote_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<short>("code");

    for (const int writers : { 1, 2, 4 }) {
        QTest::addRow("damaged entry, %d writers", writers) << writers << "damaged" << short(DiskExtractor::ArchiveDamaged);
        QTest::addRow("volume full, %d writers", writers) << writers << "volume full" << short(DiskExtractor::OutputFull);
        QTest::addRow("file too large, %d writers", writers) << writers << "file too large" << short(DiskExtractor::OutputFull);
    }
}

// Writers side by side are one run: when one of them fails late in its share, what every one
// of them wrote goes, the folders they wrote into too, and the files they replaced come back.
void TestDiskExtractor::failureTakesBackWhatEveryWriterWrote()
{
    QFETCH(int, writers);
    QFETCH(QString, failure);
    QFETCH(short, code);

    constexpr qint64 Room = 1024 * 1024;
    QTemporaryDir dir;
    QList<Entry> entries = tiles(16, 150000, 20);
    // Late in the second of two shares, in the middle of the third of four.
    Entry& late = entries[13];
    if (failure == QLatin1String("damaged"))
        late.badCrc = true;
    else if (failure == QLatin1String("file too large"))
        late.content = patterned(int(Room) + 4096, 21);
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("volume/out"));

    std::unique_ptr<SmallVolume> volume;
    if (failure == QLatin1String("volume full")) {
        // Room for about a third of the tiles.
        volume = std::make_unique<SmallVolume>(dir.filePath(QStringLiteral("volume")), Room);
        if (!volume->isMounted())
            QSKIP(qPrintable(QStringLiteral("a full volume needs a tmpfs mount: ") + volume->errorString()));
    }
    // Files of the user's that entries of every share replace.
    QVERIFY(writeFiles(output, { { QStringLiteral("keep.txt"), "the user's" },
                                 { entries.at(0).path, "the user's first" },
                                 { entries.at(6).path, "the user's seventh" },
                                 { entries.at(15).path, "the user's last" } }));
    const Tree before = treeOf(output);

    Outcome outcome;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == QLatin1String("file too large")) {
            limit = std::make_unique<FileSizeLimit>(Room);
            QVERIFY(limit->isSet());
        }
        outcome = runExtractor(zip, output, false, DiskExtractor::ExistingFiles::Replace, writers);
    }
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short> { code });
    QCOMPARE(treeOf(output), before);
}

void TestDiskExtractor::progressRisesToTheTotal_data()
{
    QTest::addColumn<bool>("singleThreaded");
    QTest::addColumn<int>("writers");
    QTest::newRow("single-threaded") << true << 0;
    QTest::newRow("1 writer") << false << 1;
    QTest::newRow("2 writers") << false << 2;
    QTest::newRow("4 writers") << false << 4;
}

// What the writers wrote adds up: the reports never go back, all name the same total (the
// bytes of all files) and the last, before finished(), reaches it.
void TestDiskExtractor::progressRisesToTheTotal()
{
    QFETCH(bool, singleThreaded);
    QFETCH(int, writers);

    QTemporaryDir dir;
    const QList<Entry> entries = tiles(40, 120000, 30)
        + QList<Entry> { { QStringLiteral("empty folder/"), {}, Method::Stored, {} },
                         { QStringLiteral("empty.txt"), {}, Method::Stored, {} } };
    qint64 total = 0;
    for (const Entry& e : entries)
        total += e.content.size();
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("out"));

    const Outcome outcome = runExtractor(zip, output, singleThreaded, DiskExtractor::ExistingFiles::Replace, writers);
    QCOMPARE(outcome.errors, QList<short>());
    QCOMPARE(outcome.finished, 1);
    QVERIFY(!outcome.progressAfterTheEnd);
    QVERIFY(outcome.allOnCreatingThread);
    QVERIFY(!outcome.progress.isEmpty());
    QCOMPARE(outcome.progress.last(), std::make_pair(total, total));
    for (qsizetype i = 0; i < outcome.progress.size(); ++i) {
        QCOMPARE(outcome.progress.at(i).second, total);
        if (i > 0)
            QVERIFY2(outcome.progress.at(i).first >= outcome.progress.at(i - 1).first,
                     qPrintable(QStringLiteral("report %1 went back").arg(i)));
    }
    QCOMPARE(treeOf(output), expectedTree(entries));
}

void TestDiskExtractor::existingFilesAsWithOneWriter_data()
{
    QTest::addColumn<DiskExtractor::ExistingFiles>("existing");
    QTest::addColumn<int>("writers");
    for (const int writers : { 2, 4 }) {
        QTest::addRow("written beside, %d writers", writers) << DiskExtractor::ExistingFiles::WriteBeside << writers;
        QTest::addRow("replaced, %d writers", writers) << DiskExtractor::ExistingFiles::Replace << writers;
    }
}

// The names a file written beside gets depend on what is on disk and on the archive's own
// names; writers side by side must choose them as one writer alone does, in archive order.
void TestDiskExtractor::existingFilesAsWithOneWriter()
{
    QFETCH(DiskExtractor::ExistingFiles, existing);
    QFETCH(int, writers);

    QList<Entry> entries;
    for (int i = 0; i < 24; ++i) {
        const QString folder = i % 2 ? QStringLiteral("Waypoints/") : QString();
        entries.append({ folder + QStringLiteral("track %1.gpx").arg(i), patterned(40000, 40 + i), Method::Deflated, {} });
        if (i % 5 == 0)
            entries.append({ folder + QStringLiteral("track %1 (2).gpx").arg(i), "the archive's own second", Method::Stored, {} });
    }
    // On disk: every other track, and some of the numbered names too.
    Tree mine;
    for (int i = 0; i < 24; i += 2) {
        mine.insert(QStringLiteral("track %1.gpx").arg(i), "the user's");
        mine.insert(QStringLiteral("Waypoints/track %1.gpx").arg(i + 1), "the user's");
        if (i % 4 == 0)
            mine.insert(QStringLiteral("track %1 (3).gpx").arg(i), "the user's third");
    }
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("data.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString alone = dir.filePath(QStringLiteral("alone"));
    const QString sideBySide = dir.filePath(QStringLiteral("side by side"));
    QVERIFY(writeFiles(alone, mine) && writeFiles(sideBySide, mine));

    const Outcome one = runExtractor(zip, alone, true, existing);
    const Outcome many = runExtractor(zip, sideBySide, false, existing, writers);
    QCOMPARE(one.errors, QList<short>());
    QCOMPARE(many.errors, QList<short>());
    QCOMPARE(many.renamed, one.renamed);
    if (existing == DiskExtractor::ExistingFiles::WriteBeside)
        QVERIFY(one.renamed.size() >= 6);
    QCOMPARE(treeOf(sideBySide), treeOf(alone));
}

void TestDiskExtractor::sharesFollowThePackedBytes_data()
{
    QTest::addColumn<QList<qint64>>("spans");
    QTest::addColumn<int>("shares");
    QTest::addColumn<QList<qsizetype>>("starts");

    QTest::newRow("even") << QList<qint64> { 10, 10, 10, 10, 10, 10, 10, 10 } << 4 << QList<qsizetype> { 0, 2, 4, 6, 8 };
    // A stored tile is as much work as its packed bytes, however few entries it is.
    QTest::newRow("one heavy entry first") << QList<qint64> { 300, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 } << 2
                                           << QList<qsizetype> { 0, 1, 11 };
    QTest::newRow("heavy entries last") << QList<qint64> { 1, 1, 1, 1, 1, 1, 100, 100 } << 2 << QList<qsizetype> { 0, 7, 8 };
    QTest::newRow("fewer entries than shares") << QList<qint64> { 5, 5 } << 4 << QList<qsizetype> { 0, 1, 2 };
    QTest::newRow("one share") << QList<qint64> { 5, 7, 9 } << 1 << QList<qsizetype> { 0, 3 };
    QTest::newRow("nothing") << QList<qint64> {} << 3 << QList<qsizetype> { 0, 0 };
}

void TestDiskExtractor::sharesFollowThePackedBytes()
{
    QFETCH(QList<qint64>, spans);
    QFETCH(int, shares);
    QFETCH(QList<qsizetype>, starts);

    QList<QArchive::PlannedEntry> entries;
    for (const qint64 span : std::as_const(spans)) {
        QArchive::PlannedEntry entry;
        entry.span = span;
        entries.append(entry);
    }
    QCOMPARE(QArchive::splitBySpan(entries, shares), starts);
}

// libarchive's writer reads the process's file mode mask by setting it to 0 and back for every
// file; writers side by side could leave it at 0, and every file the program made afterwards
// would be writable by all.
void TestDiskExtractor::writersLeaveTheFileModeMaskAsItWas()
{
    QTemporaryDir dir;
    QList<Entry> entries;
    for (int i = 0; i < 1500; ++i)
        entries.append({ QStringLiteral("Topo/%1/%2.img").arg(i % 8).arg(i), QByteArray::number(i), Method::Stored, {} });
    const QString zip = dir.filePath(QStringLiteral("map_file.zip"));
    QVERIFY(ZipFixture::write(zip, entries));

    const mode_t before = ::umask(022);
    for (int run = 0; run < 4; ++run) {
        const Outcome outcome = runExtractor(zip, dir.filePath(QStringLiteral("out%1").arg(run)), false,
                                             DiskExtractor::ExistingFiles::Replace, 8);
        QCOMPARE(outcome.finished, 1);
        const mode_t now = ::umask(022);
        QCOMPARE(int(now), 022);
    }
    ::umask(before);
}

void TestDiskExtractor::noThreadOutlivesTheResult_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("success") << "good.zip" << true;
    QTest::newRow("damaged archive") << "damaged.zip" << false;
}

// When the page hears of the result, the threads of the run are gone, not merely done with
// their work: a thread still on its way out holds memory and descriptors a leak check or the
// page's own clean-up would find, now and then.
void TestDiskExtractor::noThreadOutlivesTheResult()
{
    QFETCH(QString, archive);
    QFETCH(bool, succeeds);

    QTemporaryDir dir;
    const QList<Entry> entries { { QStringLiteral("data/points.gpx"), patterned(20000, 9), Method::Deflated, {} },
                                 { QStringLiteral("data/routes.gpx"), "<gpx/>", Method::Stored, {} } };
    QVERIFY(ZipFixture::write(dir.filePath(QStringLiteral("good.zip")), entries));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("damaged.zip")), fileContent(dir.filePath(QStringLiteral("good.zip"))).left(300)));

    // Threads the toolkit starts once for good come with a first run.
    runExtractor(dir.filePath(archive), dir.filePath(QStringLiteral("warm-up")), false);
    // On one processor, with the run's threads going last, the owner woken by the end of the work
    // comes before a thread on its way out has quite left.
    const OneProcessor oneProcessor;
    constexpr int Runs = 20;
    QStringList outlived;
    for (int run = 0; run < Runs; ++run) {
        const QString output = dir.filePath(QStringLiteral("out%1").arg(run));
        auto* extractor = new DiskExtractor(dir.filePath(archive), output, nullptr, false);
        extractor->setWriterCount(suiteWriters);
        const QStringList threadsBefore = threadIds();
        const int before = int(threadsBefore.size());
        int atResult = -1;
        bool finished = false;
        // Waiting in an event loop of its own, the owner is woken by the result as a window is.
        QEventLoop loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        const auto heard = [&](bool success) {
            atResult = int(threadIds().size());
            finished = success;
            delete extractor;
            loop.quit();
        };
        QObject::connect(extractor, &DiskExtractor::finished, [&] { heard(true); });
        QObject::connect(extractor, &DiskExtractor::error, [&] { heard(false); });
        extractor->start();
        runLast(threadsBefore);
        loop.exec();
        QVERIFY2(atResult >= 0, "no signal from the extractor");
        QCOMPARE(finished, succeeds);
        if (atResult > before)
            outlived << QStringLiteral("run %1: %2 threads before, %3 at the result").arg(run).arg(before).arg(atResult);
    }
    QVERIFY2(outlived.isEmpty(), qPrintable(outlived.join(QLatin1String("; "))));
}

// The entries are known from the central directory before anything is written; each writer
// still reads every local header and refuses one that names its entry otherwise, taking back
// what the run wrote.
void TestDiskExtractor::localHeaderDisagreeingWithItsRecord_data()
{
    QTest::addColumn<QByteArray>("recordName");  // empty: the entry's own
    QTest::addColumn<QByteArray>("localName");
    QTest::addColumn<short>("code");

    QTest::newRow("climbing out") << QByteArray() << QByteArray("../evil.img") << short(DiskExtractor::UnsafeEntryPath);
    QTest::newRow("absolute") << QByteArray() << QByteArray("/tmp/evil.img") << short(DiskExtractor::UnsafeEntryPath);
    QTest::newRow("another name") << QByteArray() << QByteArray("map/else.img") << short(DiskExtractor::ArchiveDamaged);
    // The reader ends a name at a NUL byte; the folders made for the record's name must be those
    // its writer and the journal name.
    QTest::newRow("a NUL byte in the record's name")
        << QByteArray("Ma\x01\0/Canada/Info.xml", sizeof "Ma\x01\0/Canada/Info.xml" - 1) << QByteArray("Topo/1/7.img") << short(DiskExtractor::ArchiveDamaged);
}

void TestDiskExtractor::localHeaderDisagreeingWithItsRecord()
{
    QFETCH(QByteArray, recordName);
    QFETCH(QByteArray, localName);
    QFETCH(short, code);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString output = root + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(writeBytes(root + QStringLiteral("/keep.txt"), "user data"));
    QList<Entry> entries = tiles(12, 3000, 40);
    entries[7].localName = localName;
    if (!recordName.isEmpty())
        entries[7].rawName = recordName;
    const QString zip = dir.filePath(QStringLiteral("forged.zip"));
    QVERIFY(ZipFixture::write(zip, entries));

    const Tree before = treeOf(root);
    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short>({ code }));
    QCOMPARE(treeOf(root), before);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.img")));
}

// What a local header may change of its entry, forged into the bytes of a sound archive.
enum class Forgery {
    Signature, Encrypted, Method, Checksum, CompressedSize, UncompressedSize,  // the fixed fields
    ExtraOverflow, TypedAsLink, ShortAesField, RenamedByUnicodePath,  // the extra fields
    DataIntoTheNextEntry,  // the record declares more packed bytes than lie before the next entry
    PackedBytesAfterTheStream,  // the record declares more packed bytes than the deflated stream has
};
Q_DECLARE_METATYPE(Forgery)

namespace {

quint32 le32At(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}

void putLe(QByteArray* bytes, qsizetype at, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        (*bytes)[at + i] = char(value >> (8 * i));
}

// The place of the central record of entry `index` (in archive order).
qsizetype recordOf(const QByteArray& zip, int index)
{
    qsizetype at = zip.indexOf(QByteArray("PK\001\002", 4));
    for (int i = 0; i < index && at >= 0; ++i)
        at = zip.indexOf(QByteArray("PK\001\002", 4), at + 4);
    return at;
}

}

void TestDiskExtractor::localHeaderCheckedAgainstItsRecord_data()
{
    QTest::addColumn<Forgery>("forgery");
    QTest::addColumn<short>("code");

    const short damaged = DiskExtractor::ArchiveDamaged;
    QTest::newRow("no local header signature") << Forgery::Signature << damaged;
    QTest::newRow("encrypted in the local header") << Forgery::Encrypted << short(DiskExtractor::UnsupportedEntry);
    QTest::newRow("another method") << Forgery::Method << damaged;
    QTest::newRow("another checksum") << Forgery::Checksum << damaged;
    QTest::newRow("another compressed size") << Forgery::CompressedSize << damaged;
    QTest::newRow("another uncompressed size") << Forgery::UncompressedSize << damaged;
    QTest::newRow("an extra field longer than the extra data") << Forgery::ExtraOverflow << damaged;
    QTest::newRow("an \"xl\" field typing the entry a link") << Forgery::TypedAsLink << short(DiskExtractor::UnsupportedEntry);
    QTest::newRow("an incomplete AES field") << Forgery::ShortAesField << damaged;
    QTest::newRow("a Unicode path field renaming the entry to nothing")
        << Forgery::RenamedByUnicodePath << short(DiskExtractor::UnsafeEntryPath);
    QTest::newRow("data reaching into the next entry") << Forgery::DataIntoTheNextEntry << damaged;
    QTest::newRow("packed bytes left after the deflated stream") << Forgery::PackedBytesAfterTheStream << damaged;
}

// Whoever reads the entries, a local header that contradicts its record fails the run and
// leaves nothing behind.
void TestDiskExtractor::localHeaderCheckedAgainstItsRecord()
{
    QFETCH(Forgery, forgery);
    QFETCH(short, code);

    QTemporaryDir dir;
    QList<Entry> entries = tiles(12, 3000, 40);
    for (Entry& e : entries)
        e.extendedMtime = 1700000000;  // every local header gets an extra field to forge
    // With data descriptors the bytes after an entry's data are its descriptor, not the next entry.
    const bool descriptors = forgery == Forgery::PackedBytesAfterTheStream;
    const QString sound = dir.filePath(QStringLiteral("sound.zip"));
    QVERIFY(ZipFixture::write(sound, entries, ZipFixture::Options { descriptors, false }));
    QByteArray zip = fileContent(sound);

    // Entry 7 is stored, entry 6 deflated.
    const int index = forgery == Forgery::DataIntoTheNextEntry || descriptors ? 6 : 7;
    const qsizetype record = recordOf(zip, index);
    QVERIFY(record > 0);
    const qsizetype local = qsizetype(le32At(zip, record + 42));
    QCOMPARE(zip.mid(local, 4), QByteArray("PK\003\004", 4));
    const qsizetype nameLength = quint8(zip[local + 26]) | quint8(zip[local + 27]) << 8;
    const qsizetype field = local + 30 + nameLength;  // the extended timestamp, 4 + 5 bytes
    if (!descriptors)
        QCOMPARE(quint8(zip[field]), quint8(0x55));
    switch (forgery) {
    case Forgery::Signature:
        zip[local + 2] = 'X';
        break;
    case Forgery::Encrypted:
        zip[local + 6] = char(zip[local + 6] | 0x01);
        break;
    case Forgery::Method:
        putLe(&zip, local + 8, 8, 2);
        break;
    case Forgery::Checksum:
        putLe(&zip, local + 14, le32At(zip, local + 14) ^ 1, 4);
        break;
    case Forgery::CompressedSize:
        putLe(&zip, local + 18, le32At(zip, local + 18) + 1, 4);
        break;
    case Forgery::UncompressedSize:
        putLe(&zip, local + 22, le32At(zip, local + 22) + 1, 4);
        break;
    case Forgery::ExtraOverflow:
        putLe(&zip, field + 2, 15, 2);
        break;
    case Forgery::TypedAsLink:
        // Made on Unix, external attributes only: a symbolic link.
        zip[local + 5] = 3;
        putLe(&zip, field, 0x6c78, 2);
        zip[field + 4] = 0x04;
        putLe(&zip, field + 5, 0120777u << 16, 4);
        break;
    case Forgery::ShortAesField:
        putLe(&zip, field, 0x9901, 2);
        break;
    case Forgery::RenamedByUnicodePath: {
        // Version 1 and the checksum of the name it stands for: the new name is empty.
        const QByteArray name = zip.mid(local + 30, nameLength);
        putLe(&zip, field, 0x7075, 2);
        zip[field + 4] = 1;
        putLe(&zip, field + 5, quint32(crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()))), 4);
        break;
    }
    case Forgery::DataIntoTheNextEntry:
        putLe(&zip, record + 20, le32At(zip, record + 20) + 200, 4);
        putLe(&zip, local + 18, 0, 4);
        break;
    case Forgery::PackedBytesAfterTheStream:
        QCOMPARE(le32At(zip, local + 18), quint32(0));  // the sizes are in the descriptor
        putLe(&zip, record + 20, le32At(zip, record + 20) + 4, 4);
        break;
    }
    const QString forged = dir.filePath(QStringLiteral("forged.zip"));
    QVERIFY(writeBytes(forged, zip));

    const QString root = dir.filePath(QStringLiteral("root"));
    const QString output = root + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(writeBytes(root + QStringLiteral("/keep.txt"), "user data"));
    const Tree before = treeOf(root);
    const Outcome outcome = runExtractor(forged, output, false);
    QCOMPARE(outcome.finished, 0);
    QCOMPARE(outcome.errors, QList<short>({ code }));
    QCOMPARE(treeOf(root), before);
}

// The files get the modification times the archive gives: the local time of the DOS fields, as
// the C library's mktime() reads it (in a zone that changes to summer time, the skipped and the
// repeated hour included), or the extended timestamp where an entry has one.
void TestDiskExtractor::modificationTimes_data()
{
    QTest::addColumn<QDateTime>("dosTime");
    QTest::addColumn<qint64>("extendedMtime");

    const QDateTime winter(QDate(2024, 1, 15), QTime(10, 20, 30));
    QTest::newRow("winter") << winter << qint64(-1);
    QTest::newRow("summer") << QDateTime(QDate(2024, 7, 15), QTime(10, 20, 30)) << qint64(-1);
    QTest::newRow("the last second of winter time")
        << QDateTime(QDate(2024, 3, 31), QTime(1, 59, 58)) << qint64(-1);
    QTest::newRow("the hour skipped in spring") << QDateTime(QDate(2024, 3, 31), QTime(2, 30)) << qint64(-1);
    QTest::newRow("the first hour of summer time") << QDateTime(QDate(2024, 3, 31), QTime(3, 0)) << qint64(-1);
    QTest::newRow("the hour repeated in autumn") << QDateTime(QDate(2024, 10, 27), QTime(2, 30)) << qint64(-1);
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)) << qint64(-1);
    QTest::newRow("1980, the first DOS year") << QDateTime(QDate(1980, 1, 1), QTime(0, 0)) << qint64(-1);
    QTest::newRow("extended timestamp in winter") << winter << qint64(1700000000);
    QTest::newRow("extended timestamp in summer") << winter << qint64(1721031630);
}

void TestDiskExtractor::modificationTimes()
{
    QFETCH(QDateTime, dosTime);
    QFETCH(qint64, extendedMtime);

    // A zone with summer time, whatever the machine's.
    const ScopedEnv zone("TZ", "Europe/Paris");
    tzset();
    std::tm fields {};
    fields.tm_year = dosTime.date().year() - 1900;
    fields.tm_mon = dosTime.date().month() - 1;
    fields.tm_mday = dosTime.date().day();
    fields.tm_hour = dosTime.time().hour();
    fields.tm_min = dosTime.time().minute();
    fields.tm_sec = dosTime.time().second();
    fields.tm_isdst = -1;
    const qint64 expected = extendedMtime >= 0 ? extendedMtime : qint64(std::mktime(&fields));

    QTemporaryDir dir;
    QList<Entry> entries = tiles(6, 2000, 50);
    for (Entry& e : entries) {
        e.dosTime = dosTime;
        e.extendedMtime = extendedMtime;
    }
    const QString zip = dir.filePath(QStringLiteral("times.zip"));
    QVERIFY(ZipFixture::write(zip, entries));
    const QString output = dir.filePath(QStringLiteral("out"));
    const Outcome outcome = runExtractor(zip, output, false);
    QCOMPARE(outcome.errors, QList<short>());
    QCOMPARE(outcome.finished, 1);
    for (const Entry& e : entries) {
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(output + QLatin1Char('/') + e.path).constData(), &status) == 0);
        QCOMPARE(qint64(status.st_mtime), expected);
    }
}

// The whole suite runs twice: with the extractor's own choice of writers, then with several
// writers side by side on every archive, which must change nothing a test can see.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestDiskExtractor test;
    int failed = QTest::qExec(&test, argc, argv);
    suiteWriters = 3;
    failed += QTest::qExec(&test, argc, argv);
    return failed;
}

#include "tst_diskextractor.moc"
