/*
 * Tests the two low-level steps of a card write: reading a file back with its MD5 compared, and
 * moving a finished image over the old one. Most read-back tests go through readBack(), which runs
 * a ReadBackWorker to its end and records its signals. One test uses the device reader directly
 * and asks the kernel, through residentPages(), whether the page cache was really emptied. The
 * files come from pattern(), so their content can be recomputed instead of kept, and lie in a
 * temporary folder or on simulated drives.
 */
#include "platform/devicefile.h"
#include "transfer/readbackworker.h"

#include "filecontent.h"
#include "simulateddrives.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A xorshift generator: the same seed gives the same bytes each time, and a shorter pattern is the
// beginning of a longer one. The seed must not be 0, which would yield zeros throughout.
QByteArray pattern(qint64 size, quint32 seed = 2463534242u)
{
    QByteArray data(int(size), Qt::Uninitialized);
    quint32 x = seed;
    for (char& byte : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x);
    }
    return data;
}

QString md5Of(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

bool writeFile(const QString& path, const QByteArray& content)
{
    // Makes the parent folders first, so that tests can write to garmin/ on a drive that has none
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// What one read-back said.
struct ReadBack {
    QList<qint64> progress;
    QList<bool> results;
};

ReadBack readBack(const QString& path, const QString& expectedMd5)
{
    ReadBack seen;
    ReadBackWorker worker(nullptr, path, expectedMd5);
    QObject::connect(&worker, &ReadBackWorker::progress, &worker, [&](qint64 bytes) { seen.progress.append(bytes); });
    QObject::connect(&worker, &ReadBackWorker::resultReady, &worker, [&](bool matches) { seen.results.append(matches); });
    worker.start();
    // Waits for the end of the thread as well as the result, since the worker is destroyed on
    // return. After a timeout the results are most likely empty, and the caller's comparison then
    // fails.
    if (!QTest::qWaitFor([&] { return !seen.results.isEmpty() && worker.isFinished(); }, 30000))
        qWarning("the read-back did not end");
    // Whatever was still queued arrives.
    QCoreApplication::processEvents();
    return seen;
}

// Pages of the file's last `length` bytes that sit in the page cache.
int residentPages(int fd, qint64 fileSize, qint64 length)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Mapping the file does not load it, and mincore() only reports, so the measurement itself
    // brings no pages into the cache.
    void* map = mmap(nullptr, size_t(fileSize), PROT_READ, MAP_SHARED, fd, 0);
    // A failure gives -1, which passes neither for cached pages nor for an empty cache in the
    // checks below.
    if (map == MAP_FAILED)
        return -1;
    // With pages of 4096 bytes, the last 16 MiB of a 64 MiB file are pages 12288 to 16383. The
    // count of pages is rounded up to take in a partly filled last one.
    const qint64 first = (fileSize - length) / page;
    const qint64 pages = (fileSize + page - 1) / page;
    std::vector<unsigned char> state(static_cast<std::size_t>(pages));
    int resident = -1;
    if (mincore(map, size_t(fileSize), state.data()) == 0) {
        resident = 0;
        // Only the lowest bit of each byte tells whether the page is resident; the others are
        // reserved.
        for (qint64 i = first; i < pages; ++i)
            resident += state[size_t(i)] & 1;
    }
    munmap(map, size_t(fileSize));
    return resident;
}

}

// The parts of a verified card write below the pages: reading what was written back from the
// device, with its digest, and putting the finished image in the old one's place.
class TestCardWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readBackDigest_data();
    void readBackDigest();
    void readBackComesFromTheDevice();
    void simulatedCardReturnsOtherBytes();
    void destroyingMidReadIsSafe();

    void replaceFile_data();
    void replaceFile();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test and each row of its table. The new folder keeps files of an earlier row
// out, which the rows expecting a missing file depend on.
void TestCardWrite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCardWrite::readBackDigest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("matches");

    // Over two of the reader's stretches, the last one short.
    const QByteArray map = pattern(9 * MiB + 123);
    QTest::newRow("digest in lower case") << map << true << md5Of(map) << true;
    QTest::newRow("digest in upper case") << map << true << md5Of(map).toUpper() << true;
    // The same length from another seed, so that the content alone makes the difference.
    QTest::newRow("another file's digest") << map << true << md5Of(pattern(9 * MiB + 123, 7)) << false;
    // Without an expected digest the answer must be no, rather than a match for want of a
    // comparison.
    QTest::newRow("no digest to compare with") << map << true << QString() << false;
    const QByteArray twoStretches = pattern(8 * MiB);
    QTest::newRow("ends where a stretch ends") << twoStretches << true << md5Of(twoStretches) << true;
    QTest::newRow("empty file") << QByteArray() << true << md5Of(QByteArray()) << true;
    // The digest expected is that of no bytes at all: a reader that took a missing file for an
    // empty one would report a match here.
    QTest::newRow("file gone (card pulled)") << QByteArray() << false << md5Of(QByteArray()) << false;
}

void TestCardWrite::readBackDigest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, expected);
    QFETCH(bool, matches);
    const QString file = path(QStringLiteral("gmapsupp.img.part"));
    if (exists)
        QVERIFY(writeFile(file, content));

    const ReadBack seen = readBack(file, expected);
    // Comparing the whole list also makes sure the result is reported exactly once.
    QCOMPARE(seen.results, QList<bool> { matches });
    QVERIFY(!seen.progress.isEmpty());
    // For the empty and the missing file this means a last report of 0, so progress is expected
    // even when nothing can be read.
    QCOMPARE(seen.progress.last(), qint64(content.size()));
    for (int i = 1; i < seen.progress.size(); ++i)
        QVERIFY(seen.progress.at(i) >= seen.progress.at(i - 1));
}

void TestCardWrite::readBackComesFromTheDevice()
{
    // Freshly written, the file sits in the page cache, where a plain read would find it.
    const qint64 size = 64 * MiB;
    const QString file = path(QStringLiteral("fresh.img"));
    QVERIFY(writeFile(file, pattern(size)));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // The end of the file has to be cached at this point, or finding it gone later would prove
    // nothing.
    QVERIFY(residentPages(fd, size, 16 * MiB) > 0);

    // Some file systems (tmpfs) keep files in memory only: nothing to drop there.
    const QString probe = path(QStringLiteral("probe"));
    QVERIFY(writeFile(probe, pattern(MiB)));
    // The probe is synced before its pages are dropped, because POSIX_FADV_DONTNEED leaves pages
    // not yet written out in the cache.
    const int probeFd = ::open(QFile::encodeName(probe).constData(), O_RDONLY);
    ::fdatasync(probeFd);
    ::posix_fadvise(probeFd, 0, 0, POSIX_FADV_DONTNEED);
    const int probeResident = residentPages(probeFd, MiB, MiB);
    ::close(probeFd);
    // Skips too when the probe could not be measured (-1).
    if (probeResident != 0)
        QSKIP("this file system keeps files in memory; there is no device to read from");

    // By the time the first stretch is read, the cache holds nothing of the file's end.
    platform::DeviceFileReader reader(QFile::encodeName(file).toStdString());
    QVERIFY2(reader.isOpen(), reader.errorText().c_str());
    char* buffer = platform::DeviceFileReader::allocateBuffer();
    QVERIFY(buffer);
    const auto freeBuffer = qScopeGuard([buffer] { platform::DeviceFileReader::freeBuffer(buffer); });
    // One stretch only, from the start. The 16 MiB examined next lie at the far end of the file,
    // so reading this stretch does not account for their state.
    const long long length = reader.read(buffer);
    QCOMPARE(length, qint64(platform::DeviceFileReader::StretchSize));
    QCOMPARE(residentPages(fd, size, 16 * MiB), 0);
    QVERIFY(pattern(size).startsWith(QByteArray(buffer, qsizetype(length))));
}

void TestCardWrite::simulatedCardReturnsOtherBytes()
{
    SimulatedDrives drives;
    SimulatedDrives::Drive lying;
    lying.corruptReadBack = true;
    const QString root = drives.insert(QStringLiteral("card"), lying);
    // A second drive with the same image and no fault shows that the corruption stays with the
    // card it was set on.
    const QString other = drives.insert(QStringLiteral("other"));
    const QByteArray map = pattern(3 * MiB);
    QVERIFY(writeFile(root + QStringLiteral("/garmin/gmapsupp.img"), map));
    QVERIFY(writeFile(other + QStringLiteral("/garmin/gmapsupp.img"), map));

    QCOMPARE(readBack(root + QStringLiteral("/garmin/gmapsupp.img"), md5Of(map)).results, QList<bool> { false });
    // What is on the card is untouched; only what comes back differs.
    QVERIFY(fileContent(root + QStringLiteral("/garmin/gmapsupp.img")) == map);
    QCOMPARE(readBack(other + QStringLiteral("/garmin/gmapsupp.img"), md5Of(map)).results, QList<bool> { true });

    // The same card, reseated, behaves again.
    drives.insert(QStringLiteral("card"), SimulatedDrives::Drive());
    QCOMPARE(readBack(root + QStringLiteral("/garmin/gmapsupp.img"), md5Of(map)).results, QList<bool> { true });
}

void TestCardWrite::destroyingMidReadIsSafe()
{
    const QString file = path(QStringLiteral("big.img"));
    const QByteArray map = pattern(64 * MiB);
    QVERIFY(writeFile(file, map));
    // The receiver outlives the worker, so a result already queued to it would still arrive and be
    // counted.
    QObject receiver;
    int results = 0;
    {
        auto* worker = new ReadBackWorker(nullptr, file, md5Of(map));
        QObject::connect(worker, &ReadBackWorker::resultReady, &receiver, [&] { ++results; });
        worker->start();
        // Long enough for the thread to get going, and meant to be too short for reading and
        // digesting 64 MiB.
        QTest::qWait(5);
        delete worker;
    }
    // Turns the event loop once more, to let a late result show itself before the count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(results, 0);
}

void TestCardWrite::replaceFile_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<bool>("destinationExists");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("over the old image") << true << true << true;
    QTest::newRow("where there was none") << true << false << true;
    QTest::newRow("without a new image the old one stays") << false << true << false;
}

void TestCardWrite::replaceFile()
{
    QFETCH(bool, sourceExists);
    QFETCH(bool, destinationExists);
    QFETCH(bool, replaced);
    const QString source = path(QStringLiteral("garmin/gmapsupp.img.part"));
    const QString destination = path(QStringLiteral("garmin/gmapsupp.img"));
    QDir().mkpath(path(QStringLiteral("garmin")));
    if (sourceExists)
        QVERIFY(writeFile(source, "new map"));
    if (destinationExists)
        QVERIFY(writeFile(destination, "old map"));

    std::string error;
    QCOMPARE(platform::replaceFile(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
                                   &error),
             replaced);
    // The error text has to be empty on success and filled on failure.
    QCOMPARE(error.empty(), replaced);
    QCOMPARE(fileContent(destination), replaced ? QByteArray("new map") : QByteArray("old map"));
    // Holds in each row: a successful replacement moves the source away, and in the failing row it
    // never existed.
    QVERIFY(!QFileInfo::exists(source));
}

// Needs no display: a QCoreApplication is enough for the event loop that the waits turn.
QTEST_GUILESS_MAIN(TestCardWrite)
#include "tst_cardwrite.moc"
