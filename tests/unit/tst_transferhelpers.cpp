#include "transfer/checkmd5worker.h"
#include "ui/pagedownload.h"
#include "transfer/replytimeout.h"
#include "transfer/webaddress.h"
#include "transfer/webonlynetworkaccess.h"
#include "faultserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/stat.h>
#endif

namespace {

QString md5Hex(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// What an address given to the network access may lead to: the owner's own file on the local disk,
// and a web server whose /file is 100 bytes. In an address, %1 stands for the file, %2 for the
// server's port.
struct AddressTargets
{
    bool start()
    {
        QFile local(localFile);
        if (!local.open(QIODevice::WriteOnly) || local.write("PK the owner's own file") < 0)
            return false;
        local.close();
        server.setRoute(QStringLiteral("/file"), FaultServer::Route::ofSize(100));
        return server.start();
    }
    QUrl resolve(const QString& address) const
    {
        return QUrl(QString(address)
                        .replace(QLatin1String("%1"), localFile)
                        .replace(QLatin1String("%2"), QString::number(server.serverPort())));
    }

    QTemporaryDir folder;
    const QString localFile = folder.filePath(QStringLiteral("map.zip"));
    FaultServer server;
};

// Accepts connections and never answers, so a request to it runs until someone aborts it.
class SilentServer : public QTcpServer
{
public:
    SilentServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                socket->setParent(this);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(serverPort())); }
};

}

// The deadline on service replies and the digest check of downloaded files.
class TestTransferHelpers : public QObject
{
    Q_OBJECT

private slots:
    void checkMd5_data();
    void checkMd5();
    void unreadableFile_data();
    void unreadableFile();
    void interruptedWorkerReportsNothing();
    void finishedReplyIsLeftAlone();
    void runningReplyIsAbortedAtTheDeadline();
    void replyDeletedBeforeTheDeadline();
    void downloadedAmount_data();
    void downloadedAmount();
    void webAddress_data();
    void webAddress();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void redirects_data();
    void redirects();

private:
    QList<bool> checkFile(const QString& path, const QString& expected);

    QNetworkAccessManager m_network;
};

// The amount downloaded as the progress label shows it, in the language the user chose.
void TestTransferHelpers::downloadedAmount_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("English: decimal point") << QLocale::English << qint64(178258) << qint64(524288)
                                            << "0.17 / 0.50 MB,";
    QTest::newRow("French: decimal comma") << QLocale::French << qint64(178258) << qint64(524288)
                                           << "0,17 / 0,50 MB,";
    // No thousands separator in either language: the figure stays one word.
    QTest::newRow("English: large, no grouping") << QLocale::English << qint64(1572864000) << qint64(-1)
                                                 << "1500.00 MB";
    QTest::newRow("French: large, no grouping") << QLocale::French << qint64(1572864000) << qint64(-1)
                                                << "1500,00 MB";
}

void TestTransferHelpers::downloadedAmount()
{
    QFETCH(QLocale::Language, language);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    const QLocale before;
    QLocale::setDefault(QLocale(language));
    const QString shown = PageDownload::downloadedText(received, total);
    QLocale::setDefault(before);
    QCOMPARE(shown, text);
}

// Runs a worker wired the way the checking pages wire it and returns the results the page got
// on its own thread.
QList<bool> TestTransferHelpers::checkFile(const QString& path, const QString& expected)
{
    QObject page;
    QList<bool> results;
    QPointer<CheckMd5Worker> worker = new CheckMd5Worker(&page, path, expected);
    connect(worker, &CheckMd5Worker::resultReady, &page, [&](bool result) {
        if (QThread::currentThread() == page.thread())
            results << result;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    if (!QTest::qWaitFor([&] { return worker.isNull(); }, 10000))
        qWarning("the worker did not finish");
    return results;
}

void TestTransferHelpers::checkMd5_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("match");

    const QByteArray text("a map image");
    // Crosses the worker's read blocks, so a block lost or read twice changes the digest.
    QByteArray large(5 * 1024 * 1024 + 3, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((quint32(i) * 7919u) >> 3);

    QTest::newRow("empty file") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e" << true;
    QTest::newRow("empty file, digest in upper case") << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E" << true;
    QTest::newRow("match") << text << md5Hex(text) << true;
    QTest::newRow("same digest in upper case") << text << md5Hex(text).toUpper() << true;
    QTest::newRow("same digest in mixed case") << text << md5Hex(text).left(5).toUpper() + md5Hex(text).mid(5) << true;
    QTest::newRow("digest with a space") << text << md5Hex(text) + QLatin1Char(' ') << false;
    QTest::newRow("empty digest") << text << QString() << false;
    QTest::newRow("other content") << text + "!" << md5Hex(text) << false;
    QTest::newRow("several read blocks") << large << md5Hex(large) << true;
    // Ends exactly where a read-ahead stretch does: the last read finds nothing, which is the end.
    const QByteArray whole = large.left(2 * 1024 * 1024);
    QTest::newRow("whole read stretches") << whole << md5Hex(whole) << true;
    QByteArray changed = large;
    changed[4 * 1024 * 1024 + 1] = char(changed[4 * 1024 * 1024 + 1] ^ 0x10);
    QTest::newRow("one byte changed deep inside") << changed << md5Hex(large) << false;
}

void TestTransferHelpers::checkMd5()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QFETCH(bool, match);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gmapsupp.img"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();

    QCOMPARE(checkFile(path, expected), QList<bool>({ match }));
}

void TestTransferHelpers::unreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.img";
    QTest::newRow("a folder") << "folder";
    // Opens, but the first read fails (EIO: address 0 of the process is never mapped).
    QTest::newRow("read failure") << "/proc/self/mem";
}

void TestTransferHelpers::unreadableFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const bool absolute = QDir::isAbsolutePath(name);
    if (absolute && !QFile::exists(name))
        QSKIP("this system has no file that opens but cannot be read");
    // The digest of empty input: a failed open or read must not pass as an empty file.
    QCOMPARE(checkFile(absolute ? name : dir.filePath(name), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")),
             QList<bool>({ false }));
}

// A page that leaves stops the worker while the file is still coming in; the worker must not
// report a result for what it read before, however the reads fall.
void TestTransferHelpers::interruptedWorkerReportsNothing()
{
#if defined(Q_OS_UNIX)
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gmapsupp.img"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    ::signal(SIGPIPE, SIG_IGN); // the worker may close its end first

    QObject page;
    QList<bool> results;
    QPointer<CheckMd5Worker> worker = new CheckMd5Worker(&page, path, md5Hex(QByteArray()));
    connect(worker, &CheckMd5Worker::resultReady, &page, [&](bool result) { results << result; });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    QFile pipe(path);
    QVERIFY(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)); // waits for the worker to open it
    const QByteArray piece(1024 * 1024, 'x');
    pipe.write(piece);
    worker->requestInterruption();
    pipe.write(piece);
    pipe.close();
    QVERIFY(QTest::qWaitFor([&] { return worker.isNull(); }, 10000));
    QCOMPARE(results, QList<bool>());
#else
    QSKIP("needs a named pipe");
#endif
}

void TestTransferHelpers::finishedReplyIsLeftAlone()
{
    QNetworkReply* reply = m_network.get(QNetworkRequest(QUrl(QStringLiteral("data:text/plain,hello"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));

    ReplyTimeout::set(reply, 10);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->isOpen());
    QCOMPARE(reply->readAll(), QByteArray("hello"));
    delete reply;
}

void TestTransferHelpers::runningReplyIsAbortedAtTheDeadline()
{
    SilentServer server;
    QVERIFY(server.isListening());
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = m_network.get(QNetworkRequest(server.url()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ReplyTimeout::set(reply, 300);

    QVERIFY(finished.wait(5000));
    QVERIFY2(clock.elapsed() >= 250, "aborted before its deadline");
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    delete reply;
}

void TestTransferHelpers::replyDeletedBeforeTheDeadline()
{
    SilentServer server;
    QNetworkReply* reply = m_network.get(QNetworkRequest(server.url()));
    ReplyTimeout::set(reply, 50);
    QPointer<QObject> timeout = reply->findChild<ReplyTimeout*>();
    QVERIFY(timeout);
    delete reply;
    QVERIFY2(timeout.isNull(), "the deadline lives exactly as long as its reply");
    QTest::qWait(150);  // a timer outliving the reply would touch freed memory here
}

// --- the address check --------------------------------------------------------------------------

void TestTransferHelpers::webAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");

    QTest::newRow("https") << "https://maps.example/a.zip" << true;
    QTest::newRow("http with a port") << "http://127.0.0.1:8080/a.zip" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://maps.example/a.zip" << true;
    QTest::newRow("local file") << "file:///home/owner/map.zip" << false;
    QTest::newRow("file on a share") << "file://server/share/map.zip" << false;
    QTest::newRow("no scheme") << "/home/owner/map.zip" << false;
    QTest::newRow("drive letter") << "C:/Users/owner/map.zip" << false;
    QTest::newRow("ftp") << "ftp://maps.example/a.zip" << false;
    QTest::newRow("no host") << "https:///a.zip" << false;
    QTest::newRow("user name") << "https://owner@maps.example/a.zip" << false;
    QTest::newRow("user and password") << "https://owner:secret@maps.example/a.zip" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:,x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTransferHelpers::webAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(isWebAddress(QUrl(address, QUrl::TolerantMode)), web);
}

// Whoever asks the wizard's network access for something that is no web address gets a failed
// reply, and nothing is read.
void TestTransferHelpers::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<bool>("head");
    QTest::addColumn<QString>("address");  // %1: a file on the local disk, %2: the server's port

    QTest::newRow("GET of a local file") << false << "file://%1";
    QTest::newRow("HEAD of a local file") << true << "file://%1";
    QTest::newRow("a password for the server") << false << "http://owner:secret@127.0.0.1:%2/file";
}

void TestTransferHelpers::onlyWebAddressesAreFetched()
{
    QFETCH(bool, head);
    QFETCH(QString, address);
    AddressTargets targets;
    QVERIFY(targets.start());
    FaultServer& server = targets.server;

    WebOnlyNetworkAccess network;
    const QUrl url = targets.resolve(address);
    QNetworkReply* reply = head ? network.head(QNetworkRequest(url)) : network.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
    QCOMPARE(reply->readAll(), QByteArray());
    QVERIFY(!reply->header(QNetworkRequest::ContentLengthHeader).isValid());
    QCOMPARE(server.requests().size(), 0);
    delete reply;
}

void TestTransferHelpers::redirects_data()
{
    QTest::addColumn<QString>("target");  // %1: a local file, %2: the server's port
    QTest::addColumn<bool>("followed");

    QTest::newRow("to another web address") << "http://127.0.0.1:%2/file" << true;
    QTest::newRow("to a local file") << "file://%1" << false;
    QTest::newRow("to a password for the server") << "http://owner:secret@127.0.0.1:%2/file" << false;
}

void TestTransferHelpers::redirects()
{
    QFETCH(QString, target);
    QFETCH(bool, followed);
    AddressTargets targets;
    QVERIFY(targets.start());
    FaultServer& server = targets.server;
    FaultServer::Route hop;
    hop.redirectTo = targets.resolve(target);
    server.setRoute(QStringLiteral("/hop"), hop);

    WebOnlyNetworkAccess network;
    QNetworkReply* reply = network.get(QNetworkRequest(server.url(QStringLiteral("/hop"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    if (followed) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), FaultServer::pattern(100));
    } else {
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(!reply->readAll().contains("the owner's own file"));
        QCOMPARE(server.count("GET", QStringLiteral("/file")), 0);
    }
    QCOMPARE(WebOnlyNetworkAccess::followsRedirect(QUrl(QStringLiteral("https://a/x")), QUrl(QStringLiteral("http://a/x"))), false);
    QCOMPARE(WebOnlyNetworkAccess::followsRedirect(QUrl(QStringLiteral("http://a/x")), QUrl(QStringLiteral("https://a/x"))), true);
    delete reply;
}

QTEST_GUILESS_MAIN(TestTransferHelpers)
#include "tst_transferhelpers.moc"
