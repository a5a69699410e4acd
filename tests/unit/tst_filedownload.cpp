#include "faultserver.h"
#include "filecontent.h"
#include "testcatalogue.h"
#include "transfer/filedownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "platform/fileworkqueue.h"

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Route = FaultServer::Route;
using Failure = FileDownload::Failure;
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
const QString Path = QStringLiteral("/file.bin");

// What one download reported.
struct Report
{
    QList<quint64> sizes;
    QList<Failure> failures;
    QStringList details;
    QList<QNetworkReply::NetworkError> errors;
    int finished = 0;
    int ticks = 0;

    int ends() const { return int(failures.size()) + finished; }
    QString describe() const
    {
        QStringList parts;
        for (int i = 0; i < failures.size(); ++i)
            parts << QStringLiteral("%1 (%2)").arg(int(failures.at(i))).arg(details.at(i));
        return QStringLiteral("finished %1, failures: %2").arg(finished).arg(parts.join(QLatin1String(", ")));
    }
};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray md5Of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

}

Q_DECLARE_METATYPE(FaultServer::Route)
Q_DECLARE_METATYPE(FileDownload::Failure)

// FileDownload on its own, against a loopback server that misbehaves on purpose, into real files.
class TestFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void completes_data();
    void completes();
    void sizeRequestFails_data();
    void sizeRequestFails();
    void spaceTest_data();
    void spaceTest();
    void sizeRequestsAskedTwice_data();
    void sizeRequestsAskedTwice();
    void failedAttempt_data();
    void failedAttempt();
    void retryRemovesTheOldFileFirst();
    void aDiskHoldingWritesUpHoldsNothingElseUp();
    void destructionAbortsTheDownload_data();
    void destructionAbortsTheDownload();

private:
    // A download of `Path` on the server into the output file, recorded into m_report.
    FileDownload* makeDownload();
    // Asks the size and, once it is known, downloads.
    void run(FileDownload* download);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FaultServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FileDownload> m_download;
    QString m_output;
    Report m_report;
};

void TestFileDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<FaultServer>();
    QVERIFY(m_server->start());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_output = m_dir->filePath(QStringLiteral("download.bin"));
    m_report = {};
}

void TestFileDownload::cleanup()
{
    m_download.reset();
    // Replies let go of end with their connection; the server goes after them.
    QTRY_VERIFY_WITH_TIMEOUT(m_network->findChildren<QNetworkReply*>().isEmpty(), 5000);
    m_network.reset();
    m_server.reset();
    m_dir.reset();
}

FileDownload* TestFileDownload::makeDownload()
{
    m_download = std::make_unique<FileDownload>(m_network.get());
    FileDownload* download = m_download.get();
    download->setUrl(m_server->url(Path));
    download->setOutputFile(m_output);
    download->setFreeSpaceLocation(m_dir->path());
    download->setDisplayInterval(50);
    download->setStallLimit(500);
    download->setFreeSpaceQuery([](const QString&) { return qint64(1) << 40; });
    connect(download, &FileDownload::sizeKnown, this, [this](quint64 size) { m_report.sizes << size; });
    connect(download, &FileDownload::failed, this,
            [this](Failure failure, const QString& detail, QNetworkReply::NetworkError error) {
                m_report.failures << failure;
                m_report.details << detail;
                m_report.errors << error;
            });
    connect(download, &FileDownload::finished, this, [this] { ++m_report.finished; });
    connect(download, &FileDownload::progress, this, [this] { ++m_report.ticks; });
    return download;
}

void TestFileDownload::run(FileDownload* download)
{
    connect(download, &FileDownload::sizeKnown, download, &FileDownload::start);
    download->askSize();
}

// --- the whole file --------------------------------------------------------------------------

void TestFileDownload::completes_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<quint64>("announcedSize");

    const qint64 size = 3 * MiB + 17;
    QTest::newRow("sized") << Route::ofSize(size) << quint64(size);
    QTest::newRow("size request without a length") << Route::ofSize(size).withoutHeadLength() << quint64(0);
    QTest::newRow("no length at all: the end of the connection ends it") << Route::ofSize(size).withoutLength()
                                                                          << quint64(0);
    QTest::newRow("trickling, with a pause shorter than the stall limit")
        << Route::ofSize(200 * KiB).trickling(16 * KiB, 10).pausing(64 * KiB, 300) << quint64(200 * KiB);
    QTest::newRow("empty file") << Route::ofSize(0) << quint64(0);
}

void TestFileDownload::completes()
{
    QFETCH(Route, route);
    QFETCH(quint64, announcedSize);
    m_server->setRoute(Path, route);
    FileDownload* download = makeDownload();
    run(download);

    QTRY_COMPARE_WITH_TIMEOUT(m_report.ends(), 1, 20000);
    QVERIFY2(m_report.failures.isEmpty(), qPrintable(m_report.describe()));
    QCOMPARE(m_report.sizes, QList<quint64>{ announcedSize });
    QCOMPARE(download->expectedSize(), announcedSize);
    // The file on disk is the file: its digest, byte for byte.
    QCOMPARE(md5Of(fileContent(m_output)), md5Of(FaultServer::pattern(route.size)));
    QCOMPARE(download->received(), route.size);
    QCOMPARE(m_server->count("HEAD", Path), 1);
    QCOMPARE(m_server->count("GET", Path), 1);
    // Nothing after the end: no late stall, no second end.
    QTest::qWait(700);
    QCOMPARE(m_report.ends(), 1);
}

// --- size request and space test -------------------------------------------------------------

void TestFileDownload::sizeRequestFails_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("detailStart");

    // The toolkit reports an error status as an error of the request, in its own words.
    QTest::newRow("404") << Route::ofSize(KiB).answering(404) << false << Failure::SizeRequestFailed
                         << QNetworkReply::ContentNotFoundError << QString();
    QTest::newRow("500") << Route::ofSize(KiB).answering(500) << false << Failure::SizeRequestFailed
                         << QNetworkReply::InternalServerError << QString();
    QTest::newRow("no answer within the stall limit") << Route::ofSize(KiB).withSilentHead() << false
                                                      << Failure::SizeRequestFailed
                                                      << QNetworkReply::OperationCanceledError << QString();
    QTest::newRow("nobody listening") << Route::ofSize(KiB) << true << Failure::SizeRequestFailed
                                      << QNetworkReply::ConnectionRefusedError << QString();
}

void TestFileDownload::sizeRequestFails()
{
    QFETCH(Route, route);
    QFETCH(bool, serverGone);
    QFETCH(Failure, failure);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, detailStart);
    m_server->setRoute(Path, route);
    FileDownload* download = makeDownload();
    if (serverGone)
        m_server->close();
    run(download);

    QTRY_COMPARE_WITH_TIMEOUT(m_report.ends(), 1, 20000);
    QCOMPARE(m_report.failures, QList<Failure>{ failure });
    QCOMPARE(m_report.errors.first(), error);
    QVERIFY2(!m_report.details.first().isEmpty(), "the failure says what went wrong");
    QVERIFY2(m_report.details.first().startsWith(detailStart), qPrintable(m_report.details.first()));
    QVERIFY(m_report.sizes.isEmpty());
    QCOMPARE(m_server->count("GET", Path), 0);
    QVERIFY2(!QFile::exists(m_output), "no download without a size answer");
}

void TestFileDownload::spaceTest_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("passes");

    const qint64 size = 1 * MiB;
    QTest::newRow("exactly three times the size") << 3 * size << true;
    QTest::newRow("one byte short of three times") << 3 * size - 1 << false;
    QTest::newRow("nothing free") << qint64(0) << false;
    // A volume that is gone, or does not tell, is not taken for a full one.
    QTest::newRow("free space cannot be read") << qint64(-1) << false;
}

void TestFileDownload::spaceTest()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, passes);
    m_server->setRoute(Path, Route::ofSize(1 * MiB));
    FileDownload* download = makeDownload();
    QString askedAt;
    download->setFreeSpaceQuery([&askedAt, freeBytes](const QString& location) {
        askedAt = location;
        return freeBytes;
    });
    download->askSize();

    QTRY_COMPARE_WITH_TIMEOUT(m_report.sizes.size() + m_report.failures.size(), 1, 20000);
    QCOMPARE(askedAt, m_dir->path());
    if (passes) {
        QCOMPARE(m_report.sizes, QList<quint64>{ quint64(1 * MiB) });
    } else {
        if (freeBytes < 0) {
            QCOMPARE(m_report.failures, QList<Failure>{ Failure::FreeSpaceUnknown });
            QVERIFY2(m_report.details.first().contains(m_dir->path()), qPrintable(m_report.details.first()));
            return;
        }
        QCOMPARE(m_report.failures, QList<Failure>{ Failure::NotEnoughSpace });
        QVERIFY2(m_report.details.first().contains(QString::number(freeBytes)), qPrintable(m_report.details.first()));
    }
}

void TestFileDownload::sizeRequestsAskedTwice_data()
{
    QTest::addColumn<bool>("onePerRound");
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("sizes");
    QTest::addColumn<int>("failures");

    // One round at a time: the second request replaces the first, and its answer is the one.
    QTest::newRow("one failure per round: answered") << true << Route::ofSize(KiB) << 1 << 0;
    QTest::newRow("one failure per round: refused") << true << Route::ofSize(KiB).answering(404) << 0 << 1;
    // Every request counts: the size is known once both have answered, each failure is told.
    QTest::newRow("every request: answered") << false << Route::ofSize(KiB) << 1 << 0;
    QTest::newRow("every request: refused") << false << Route::ofSize(KiB).answering(404) << 0 << 2;
}

void TestFileDownload::sizeRequestsAskedTwice()
{
    QFETCH(bool, onePerRound);
    QFETCH(Route, route);
    QFETCH(int, sizes);
    QFETCH(int, failures);
    m_server->setRoute(Path, route);
    FileDownload* download = makeDownload();
    download->setOneSizeFailurePerRound(onePerRound);
    download->askSize();
    download->askSize();

    QTRY_COMPARE_WITH_TIMEOUT(int(m_report.sizes.size() + m_report.failures.size()), sizes + failures, 20000);
    QTest::qWait(300);
    QCOMPARE(int(m_report.sizes.size()), sizes);
    QCOMPARE(int(m_report.failures.size()), failures);
    if (sizes)
        QCOMPARE(download->expectedSize(), quint64(KiB));
}

// --- failed attempts ---------------------------------------------------------------------------

void TestFileDownload::failedAttempt_data()
{
    QTest::addColumn<Route>("route");
    // Where the toolkit may report the same fault one way or the other.
    QTest::addColumn<QList<Failure>>("failures");

    const qint64 size = 512 * KiB + 3;
    const QList<Failure> wrongLength { Failure::WrongLength };
    // Cut short, the body may be ended by the toolkit as if it were complete, or as an error.
    const QList<Failure> cutShort { Failure::WrongLength, Failure::NetworkError };
    QTest::newRow("the body twice over") << Route::ofSize(size).servingTwice() << wrongLength;
    QTest::newRow("the body twice over, without Content-Length")
        << Route::ofSize(size).servingTwice().withoutGetLength() << wrongLength;
    QTest::newRow("a body that runs on past its Content-Length") << Route::ofSize(size).announcingOffBy(-64 * KiB)
                                                                 << wrongLength;
    QTest::newRow("a Content-Length other than the size request's") << Route::ofSize(size).announcingOffBy(64 * KiB)
                                                                    << wrongLength;
    QTest::newRow("a body short of its Content-Length") << Route::ofSize(size).truncating(200 * KiB) << cutShort;
    QTest::newRow("a body short of the size request, without Content-Length")
        << Route::ofSize(size).truncating(200 * KiB).withoutGetLength() << cutShort;
    QTest::newRow("stall in the body") << Route::ofSize(size).pausing(100 * KiB, 3000)
                                       << QList<Failure>{ Failure::Stalled };
    QTest::newRow("stall right after the headers") << Route::ofSize(size).pausing(0, 3000)
                                                   << QList<Failure>{ Failure::Stalled };
    QTest::newRow("404") << Route::ofSize(size).answering(404).faultyFor(1) << QList<Failure>{ Failure::HttpStatus };
    QTest::newRow("500") << Route::ofSize(size).answering(500).faultyFor(1) << QList<Failure>{ Failure::HttpStatus };
    QTest::newRow("dropped connection") << Route::ofSize(size).dropping(100 * KiB) << cutShort;
}

void TestFileDownload::failedAttempt()
{
    QFETCH(Route, route);
    QFETCH(QList<Failure>, failures);
    m_server->setRoute(Path, route);
    FileDownload* download = makeDownload();
    run(download);

    QTRY_COMPARE_WITH_TIMEOUT(m_report.ends(), 1, 20000);
    QCOMPARE(m_report.finished, 0);
    QVERIFY2(failures.contains(m_report.failures.first()), qPrintable(m_report.describe()));
    const QByteArray written = fileContent(m_output);
    QVERIFY2(!written.contains("error page") && !written.contains("<html"), "an error answer is never the file");
    QVERIFY2(FaultServer::pattern(route.size).startsWith(written), "what was written is the start of the file");
    QVERIFY(written.size() < route.size || route.servedTwice);
    // One failure per attempt: the late end of the failed reply, or a stall watch, says nothing more.
    QTest::qWait(800);
    QCOMPARE(m_report.ends(), 1);
    const int ticks = m_report.ticks;
    QTest::qWait(200);
    QCOMPARE(m_report.ticks, ticks);  // the display stopped with the failure
}

// The previous output of a failed attempt goes before the new request: on a thread of its own,
// so a file of gigabytes does not hold the window, and as a removal, not a truncation in place.
void TestFileDownload::retryRemovesTheOldFileFirst()
{
    const qint64 size = 1 * MiB;
    m_server->setRoute(Path, Route::ofSize(size).dropping(300 * KiB).faultyFor(1));
    FileDownload* download = makeDownload();
    const QString kept = m_dir->filePath(QStringLiteral("first-attempt.bin"));
    bool removingAtRetry = false;
    int getsAtRetry = -1;
    connect(download, &FileDownload::failed, this, [&, download] {
        // Another name for the failed attempt's file: a removal leaves it whole.
        QVERIFY(::link(QFile::encodeName(m_output).constData(), QFile::encodeName(kept).constData()) == 0);
        download->start();
        removingAtRetry = download->isRemovingOutput();
        getsAtRetry = m_server->count("GET", Path);
    });
    run(download);

    QTRY_COMPARE_WITH_TIMEOUT(m_report.finished, 1, 20000);
    QCOMPARE(m_report.failures.size(), 1);
    QVERIFY2(removingAtRetry, "start() returns while the old file is being removed");
    QCOMPARE(getsAtRetry, 1);  // the new request waits for the removal
    QCOMPARE(m_server->count("GET", Path), 2);
    QCOMPARE(md5Of(fileContent(m_output)), md5Of(FaultServer::pattern(size)));
    // Emptied and written again in place, the other name would hold the whole new file. (What
    // a failed attempt had not written yet when it failed is dropped, so its file may be empty.)
    const QByteArray first = fileContent(kept);
    QVERIFY2(FaultServer::pattern(size).startsWith(first) && first.size() < size,
             qPrintable(QStringLiteral("the first attempt's file was unlinked, not rewritten: %1 bytes").arg(first.size())));
    QVERIFY(!download->isRemovingOutput());
}

// A disk that holds the writes up (here the output is a pipe that nobody reads yet) must not
// hold up the thread that drives the download: its timers keep coming, and once the writes go
// through the download ends with every byte, in order, and the network waited meanwhile.
void TestFileDownload::aDiskHoldingWritesUpHoldsNothingElseUp()
{
    const qint64 size = 24 * MiB;  // more than is ever held ahead of the disk
    m_server->setRoute(Path, Route::ofSize(size));
    QVERIFY(writeBytes(m_output, "an earlier attempt"));
    const QByteArray pipePath = QFile::encodeName(m_output);
    std::atomic<bool> letGo { false };
    bool letGoByTheTimer = false;
    QByteArray readBack;
    std::thread reader;
    FileDownload* download = makeDownload();
    download->setStallLimit(10000);
    connect(download, &FileDownload::sizeKnown, this, [&, download] {
        download->start();
        // The earlier file goes first; a pipe takes its place before the download opens it.
        platform::FileWorkQueue::instance()->run([&] { return ::mkfifo(pipePath.constData(), 0600) == 0; });
        platform::FileWorkQueue::instance()->waitUntilDone();
        reader = std::thread([&] {
            const int pipe = ::open(pipePath.constData(), O_RDONLY);
            // Nothing is read until this thread has seen a timer of the download's thread, or
            // for ten seconds.
            for (int i = 0; i < 1000 && !letGo; ++i)
                ::usleep(10000);
            letGoByTheTimer = letGo;
            // Then slower than the network brings it, so that the body ends while the writer is
            // still full and the rest of it waits in the reply.
            char buffer[64 * 1024];
            for (ssize_t got; pipe >= 0 && (got = ::read(pipe, buffer, sizeof buffer)) > 0;) {
                readBack.append(buffer, int(got));
                ::usleep(2000);
            }
            if (pipe >= 0)
                ::close(pipe);
        });
    });
    // Counted from the first data on: by then the pipe is about to be full.
    bool timerSet = false;
    connect(download, &FileDownload::dataReceived, this, [&] {
        if (!std::exchange(timerSet, true))
            QTimer::singleShot(300, this, [&] { letGo = true; });
    });
    download->askSize();

    QTRY_COMPARE_WITH_TIMEOUT(m_report.ends(), 1, 30000);
    reader.join();
    QVERIFY2(m_report.failures.isEmpty(), qPrintable(m_report.describe()));
    QVERIFY(letGoByTheTimer);
    QCOMPARE(readBack.size(), size);
    QCOMPARE(md5Of(readBack), md5Of(FaultServer::pattern(size)));
}

void TestFileDownload::destructionAbortsTheDownload_data()
{
    QTest::addColumn<bool>("duringRemoval");
    QTest::newRow("mid-body") << false;
    QTest::newRow("while the old file is being removed") << true;
}

void TestFileDownload::destructionAbortsTheDownload()
{
    QFETCH(bool, duringRemoval);
    const qint64 size = 8 * MiB;
    m_server->setRoute(Path, Route::ofSize(size).pausing(512 * KiB, 400));
    if (duringRemoval) {
        QFile old(m_output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray(4 * MiB, 'x')) == 4 * MiB);
    }
    FileDownload* download = makeDownload();
    download->setStallLimit(5000);  // the server makes up a large body before it answers
    QPointer<FileDownload> watched(download);
    if (duringRemoval) {
        download->start();
        QVERIFY(download->isRemovingOutput());
    } else {
        run(download);
        QTRY_VERIFY_WITH_TIMEOUT(download->received() > 0 || m_report.ends() > 0, 20000);
        QVERIFY2(m_report.ends() == 0, qPrintable(m_report.describe()));
    }
    m_download.reset();
    QVERIFY(watched.isNull());

    // The server goes on after its pause; nothing reaches anybody, and the reply goes.
    QTRY_VERIFY_WITH_TIMEOUT(m_network->findChildren<QNetworkReply*>().isEmpty(), 5000);
    QTest::qWait(600);
    QCOMPARE(m_report.ends(), 0);
    QVERIFY2(m_server->bytesSent(Path) < size, "the transfer was cut off");
    // The output file is let go of: it can be replaced at once.
    QVERIFY(!QFile::exists(m_output) || QFile::remove(m_output));
}

QTEST_GUILESS_MAIN(TestFileDownload)
#include "tst_filedownload.moc"
