#include "childprocess.h"
#include "servicelauncher.h"
#include "testcatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <archive.h>
#include <archive_entry.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using Items = QList<QPair<QString, QString>>; // query items in order

// What came back for one request. A status of 0 means that no status line was read, for example
// because the connection failed, so a comparison with an expected HTTP status fails on its own.
// When a header name is repeated, the later value replaces the earlier one.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    qint64 bodyBytes = 0;                 // counted even when the body is not kept
};

// A request sent exactly as given over a raw socket (from the address `from` when one is
// given), read until the service closes the connection.
HttpAnswer exchangeBytes(quint16 port, const QByteArray& request, bool keepBody = true,
                         const QHostAddress& from = QHostAddress())
{
    HttpAnswer answer;
    QTcpSocket socket;
    // Binding has to come before connecting, since it fixes the source address the service will
    // see.
    if (!from.isNull() && !socket.bind(from))
        return answer;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return answer;
    // write() only queues the bytes; they go out while the waiting calls below drive the socket,
    // as no event loop runs here.
    socket.write(request);
    QByteArray head;
    bool inBody = false;
    // Bytes may still be buffered after the service has closed the connection, so the loop goes on
    // until both the connection and the buffer are finished.
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        // Ten seconds without new data end the reading, and whatever has arrived by then is still
        // parsed.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
            break;
        // At most 1 MiB is taken at a time, so a large body that is not kept passes through in
        // pieces.
        QByteArray data = socket.read(1 << 20);
        if (!inBody) {
            head += data;
            // The whole head so far is searched, not just the new data, because the blank line may
            // be split across two reads. What follows its four bytes already belongs to the body.
            const int end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            data = head.mid(end + 4);
            head.truncate(end);
            inBody = true;
        }
        // The bytes are counted as they came over the wire; no transfer encoding is undone here.
        answer.bodyBytes += data.size();
        if (keepBody)
            answer.body += data;
    }
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes from the header values
    // below. In "HTTP/1.1 206 Partial Content" the field at index 1 is "206"; a missing field
    // converts to 0.
    const QList<QByteArray> lines = head.split('\n');
    if (!lines.isEmpty())
        answer.status = lines.first().split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return answer;
}

// One request over a raw socket, so that the path goes out exactly as written (no client
// normalises ".." or escapes) and a HEAD answer can be checked for stray body bytes.
HttpAnswer rawExchange(quint16 port, const QByteArray& method, const QByteArray& target,
                       const QByteArray& extraHeaders = {}, bool keepBody = true)
{
    // "Connection: close" is what ends the read loop promptly; on a connection kept open it would
    // sit through the ten second wait. Each extra header must bring its own line end, because the
    // blank line follows directly.
    return exchangeBytes(port, method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                                   + "\r\nConnection: close\r\n" + extraHeaders + "\r\n",
                         keepBody);
}

// Fetches a URL as an ordinary client and blocks until the reply is finished. The nested event
// loop keeps timers and other sockets of the test going meanwhile, which the slow connections of
// HeadTrickler rely on. The manager lives for one call, so no connection is reused between calls.
// A timeout of 0 means no limit; when a limit passes before an answer arrives, the status stays 0.
HttpAnswer get(const QUrl& url, const QByteArray& range = {}, int timeoutMs = 0)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.bodyBytes = answer.body.size();
    for (const auto& pair : reply->rawHeaderPairs())
        answer.headers.insert(pair.first.toLower(), pair.second);
    delete reply;
    return answer;
}

QUrl apiUrl(const ServiceLauncher& service, const Items& items)
{
    QUrlQuery query;
    // Each value is escaped before it is added, so reserved characters cannot act as separators:
    // "A&B #1+2" goes out as "A%26B%20%231%2B2".
    for (const auto& item : items)
        query.addQueryItem(QString(item.first), QString(QUrl::toPercentEncoding(item.second)));
    QUrl url = service.serviceUrl();
    // The text is already encoded, so it is set in strict mode and not corrected a second time.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// A memory figure of a process in KiB ("VmHWM" the peak, "VmRSS" the current resident size),
// from the kernel's own accounting.
qint64 memoryKiB(qint64 pid, const QByteArray& field)
{
    // Gives -1 when the process is gone or has no such field, which is why callers check that the
    // first reading is above 0. A line like "VmRSS:   5120 kB" is cut after the colon, trimmed and
    // split, leaving 5120.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Connections that send a request head a byte at a time, as slowly as a client may, and never
// finish it.
class HeadTrickler
{
public:
    // The sockets connect asynchronously and are written to from a timer, so nothing moves unless
    // an event loop is running, as in qWait() or get(). One timer serves all the connections.
    HeadTrickler(quint16 port, int connections, int intervalMs)
    {
        for (int i = 0; i < connections; ++i) {
            m_sockets.push_back(std::make_unique<QTcpSocket>());
            m_sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        }
        // Capturing `this` works because the timer is a member: its connection to the lambda ends
        // when the object is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sendNextByte(); });
        m_timer.start(intervalMs);
    }

    // Counts the sockets still connected now. Their state is updated by the event loop, so a
    // caller waiting for the service to drop them has to keep that loop running.
    int connectedCount() const
    {
        int connected = 0;
        for (const auto& socket : m_sockets)
            connected += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return connected;
    }

private:
    void sendNextByte()
    {
        static const QByteArray head = "GET /files/maps/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        // Once the prepared text is used up, 'a' is sent on and on as the value of the last
        // header, so the blank line that would end the head never comes.
        const char next = m_sent < head.size() ? head.at(m_sent) : 'a';
        ++m_sent;
        for (const auto& socket : m_sockets)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(&next, 1);
    }

    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    QTimer m_timer;
    int m_sent = 0;
};

// A plain blocking socket: the flood below must see exactly when the service stops taking bytes,
// which a buffering socket class would hide.
struct FloodConnection
{
    // -1 means that there is no socket. Otherwise the descriptor belongs to this object and is
    // closed in the destructor, so the connection stays open for as long as the object is in
    // scope.
    int fd = -1;
    // Bytes the kernel accepted for sending, which can be more than the service has read so far.
    qint64 sent = 0;
    bool cutOff = false;

    ~FloodConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool open(quint16 port)
    {
        // The result is checked only in the return statement: the calls in between merely fail on
        // a bad descriptor, and `fd >= 0` there stops the connect attempt.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval patience {10, 0}; // a service that stops reading altogether fails the test, not hangs it
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // Port and address have to be stored in network byte order, hence the two conversions.
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    // Sends `start`, then `filler` over and over until `total` bytes went out or the service
    // cut the connection.
    void send(const QByteArray& start, const QByteArray& filler, qint64 total)
    {
        QByteArray chunk = start;
        while (sent < total) {
            // Topped up to at least 256 KiB before each call, so sending many short lines does not
            // take a system call per line. `start` is at the front of the first chunk and goes out
            // once.
            while (chunk.size() < 256 * 1024)
                chunk += filler;
            // The size is capped at what is left, so `sent` never passes `total`. MSG_NOSIGNAL
            // makes a write to a closed connection return an error, where SIGPIPE would otherwise
            // kill the test process.
            const ssize_t written = ::send(fd, chunk.constData(), size_t(qMin<qint64>(chunk.size(), total - sent)),
                                           MSG_NOSIGNAL);
            if (written <= 0) {
                cutOff = true;
                return;
            }
            sent += written;
            // The kernel may take only part of the chunk. Only that part is removed, so the next
            // call continues at the exact byte and no filler line is broken.
            chunk.remove(0, int(written));
        }
    }
};

// Builds the query items of a report in order. A version list shorter than three leaves the later
// parts out, so {"2025", "1"} gives major and minor but no update item, which the malformed rows
// use. The card name sent with transfer_sd holds '&' and '#', so it also exercises the escaping in
// apiUrl().
Items reportItems(const QString& action, const QString& key, const QString& versionPrefix,
                                           const QStringList& version)
{
    Items items {{QStringLiteral("action"), action}, {QStringLiteral("product_key"), key}};
    if (action == QLatin1String("transfer_sd"))
        items.append({QStringLiteral("product_name_sd"), QStringLiteral("North & South #1")});
    const QStringList parts {QStringLiteral("major"), QStringLiteral("minor"), QStringLiteral("update")};
    for (int i = 0; i < parts.size() && i < version.size(); ++i)
        items.append({versionPrefix + QStringLiteral("_version_") + parts.at(i), version.at(i)});
    items.append({QStringLiteral("language"), QStringLiteral("EN")});
    return items;
}

} // namespace

// The stand-in vendor service, run as a real process over loopback.
class TestService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void productInfoErrors_data();
    void productInfoErrors();
    void productInfoMakesAddressesAbsolute();
    void versionDocumentServed();
    void reportRecorded_data();
    void reportRecorded();
    void malformedReportRefused_data();
    void malformedReportRefused();
    void logHidesProductKey();
    void logAndReportNameTheClient();
    void headGivesLengthWithoutBody();
    void rangeRequest_data();
    void rangeRequest();
    void pathOutsideFilesRefused_data();
    void pathOutsideFilesRefused();
    void testHooksOffUnlessAsked();
    void bigFileStreamedWithFlatMemory();
    void tricklingHeadsKeepNoOneWaiting();
    void headerFloodCutOffWithFlatMemory_data();
    void headerFloodCutOffWithFlatMemory();
    void sampleCatalogueIsConsistent();
    void terminationEndsTheServiceCleanly_data();
    void terminationEndsTheServiceCleanly();

private:
    TestCatalogue m_catalogue;
    // Created in initTestCase() with this object as parent, which then owns it.
    ServiceLauncher* m_service = nullptr;
    // Filled once in initTestCase() and then left alone, as the HEAD, range and slow connection
    // tests compare against it.
    QByteArray m_content; // of files/maps/data.bin
};

void TestService::initTestCase()
{
    m_catalogue.addProduct(QStringLiteral("KEY-1"), QJsonObject {{QStringLiteral("product_name"), QStringLiteral("One")}});
    // This key holds characters that would break up a query if sent unescaped;
    // productInfoMakesAddressesAbsolute() looks it up.
    m_catalogue.addProduct(QStringLiteral("A&B #1+2"), QJsonObject {{QStringLiteral("product_name"), QStringLiteral("Odd")}});
    // The text "0,1,2,…,4999," has 18890 digits and 5000 commas, 23890 bytes in all. Running
    // numbers make a slice taken at a wrong offset differ from the expected one.
    for (int i = 0; i < 5000; ++i)
        m_content += QByteArray::number(i) + ',';
    m_catalogue.addFile(QStringLiteral("maps/data.bin"), m_content);
    m_service = new ServiceLauncher(m_catalogue.path(), this);
    // A failure here makes Qt Test skip the test functions, so they can use the service without
    // checking it.
    QVERIFY(m_service->start());
}

void TestService::productInfoErrors_data()
{
    QTest::addColumn<Items>("items");
    QTest::addColumn<QString>("body");
    const QString action = QStringLiteral("action");
    const QString key = QStringLiteral("product_key");
    const QString language = QStringLiteral("language");
    QTest::newRow("unknown, EN") << Items {{action, "get_info"}, {key, "NOPE"}, {language, "EN"}}
                                 << QStringLiteral("Error: Unknown product key.");
    QTest::newRow("unknown, FR") << Items {{action, "get_info"}, {key, "NOPE"}, {language, "FR"}}
                                 << QStringLiteral("Error: Clé de produit inconnue.");
    // A key made only of blanks counts as no key, with the same message as when the item is
    // absent.
    QTest::newRow("empty, EN") << Items {{action, "get_info"}, {key, "  "}, {language, "EN"}}
                               << QStringLiteral("Error: No product key given.");
    QTest::newRow("absent, FR") << Items {{action, "get_info"}, {language, "FR"}}
                                << QStringLiteral("Error: Aucune clé de produit indiquée.");
    // KEY-1 is in the catalogue, so the row shows that a path leading to a product is not accepted
    // as its key. It names no language either, and the English text is expected then.
    QTest::newRow("traversal as key") << Items {{action, "get_info"}, {key, "../products/KEY-1"}}
                                      << QStringLiteral("Error: Unknown product key.");
}

void TestService::productInfoErrors()
{
    QFETCH(Items, items);
    QFETCH(QString, body);
    const HttpAnswer answer = get(apiUrl(*m_service, items));
    QCOMPARE(answer.status, 200); // the wizard reads the "Error:" body, so no HTTP error
    // The whole body is compared, so even an added line break would fail.
    QCOMPARE(QString::fromUtf8(answer.body), body);
}

void TestService::productInfoMakesAddressesAbsolute()
{
    // The product is added while the service is already running. Its fields cover the cases in
    // turn: a placeholder inside text, an address starting with '/', a complete address that must
    // stay as it is, and a nested card whose name merely looks like a path.
    m_catalogue.addProduct(QStringLiteral("LINKS"), QJsonObject {
        {QStringLiteral("notice"), QStringLiteral("See <a href=\"${BASE}/review\">here</a>")},
        {QStringLiteral("changelog_url"), QStringLiteral("/changelog")},
        {QStringLiteral("additional_gps_data_url"), QStringLiteral("https://elsewhere.example/x.zip")},
        {QStringLiteral("subproducts_SD"), QJsonArray {QJsonObject {{QStringLiteral("map"), QStringLiteral("/files/a.img")},
                                                                    {QStringLiteral("name"), QStringLiteral("/not/an/address")}}}},
    });
    // The root address ends in a slash. Dropping it lets the expected values be written as base +
    // "/changelog" without doubling it.
    const QString base = m_service->rootUrl().toString().chopped(1);
    // Keys match whatever their case and surrounding blanks, as owners type them.
    const HttpAnswer answer = get(apiUrl(*m_service, {{"action", "get_info"}, {"product_key", " links "}, {"language", "EN"}}));
    QCOMPARE(answer.status, 200);
    const QJsonObject product = QJsonDocument::fromJson(answer.body).object();
    QCOMPARE(product.value("changelog_url").toString(), base + "/changelog");
    QCOMPARE(product.value("additional_gps_data_url").toString(), QStringLiteral("https://elsewhere.example/x.zip"));
    QCOMPARE(product.value("notice").toString(), "See <a href=\"" + base + "/review\">here</a>");
    const QJsonObject card = product.value("subproducts_SD").toArray().first().toObject();
    QCOMPARE(card.value("map").toString(), base + "/files/a.img");
    QCOMPARE(card.value("name").toString(), QStringLiteral("/not/an/address"));

    // Without a Host header the addresses name the port the client came in on.
    const HttpAnswer hostless = exchangeBytes(m_service->port(),
                                              "GET /api/v2/?action=get_info&product_key=LINKS HTTP/1.0\r\n\r\n");
    QCOMPARE(hostless.status, 200);
    QCOMPARE(QJsonDocument::fromJson(hostless.body).object().value("changelog_url").toString(), base + "/changelog");

    // A key holding query characters arrives whole when its value is encoded.
    const HttpAnswer odd = get(apiUrl(*m_service, {{"action", "get_info"}, {"product_key", "A&B #1+2"}}));
    QCOMPARE(QJsonDocument::fromJson(odd.body).object().value("product_name").toString(), QStringLiteral("Odd"));
}

void TestService::versionDocumentServed()
{
    const QByteArray xml = "<cartavolta><current>2.3</current><url_windows>${BASE}/cartavolta</url_windows></cartavolta>";
    m_catalogue.setVersionDocument(xml);
    // Resolving against the service address, which ends in a slash, puts info.xml below the API
    // path.
    const HttpAnswer answer = get(m_service->serviceUrl().resolved(QUrl("info.xml?t=1700000000")));
    QCOMPARE(answer.status, 200);
    // Only the placeholder may change; the rest of the document has to arrive byte for byte.
    QCOMPARE(answer.body, QByteArray(xml).replace("${BASE}", m_service->rootUrl().toString().chopped(1).toUtf8()));
}

void TestService::reportRecorded_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("update_info_pc") << QStringLiteral("update_info_pc") << QStringLiteral("pc");
    QTest::newRow("transfer_sd") << QStringLiteral("transfer_sd") << QStringLiteral("sd");
    QTest::newRow("update_info_sd") << QStringLiteral("update_info_sd") << QStringLiteral("sd");
}

void TestService::reportRecorded()
{
    QFETCH(QString, action);
    QFETCH(QString, prefix);
    // The shared service keeps the reports of earlier rows and tests, so only the difference from
    // this count says anything.
    const int before = m_service->reports().size();
    const auto items = reportItems(action, QStringLiteral("KEY-1"), prefix, {"2025", "1", "0"});
    const HttpAnswer answer = get(apiUrl(*m_service, items));
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.body.isEmpty());

    // Read straight after the answer, with no retry as in the log tests, so the report has to be
    // on record by the time the service replies.
    const QList<ServiceLauncher::Report> reports = m_service->reports();
    QCOMPARE(reports.size(), before + 1);
    const ServiceLauncher::Report& report = reports.last();
    QCOMPARE(report.action, action);
    QCOMPARE(report.productKey, QStringLiteral("KEY-1"));
    // The recorded values include the action and the key as well. Equal sizes plus the loop below
    // show that nothing was dropped, added or altered, including the '&' and '#' in the card name.
    QCOMPARE(report.values.size(), items.size());
    for (const auto& item : items)
        QCOMPARE(report.values.value(item.first), item.second);
}

void TestService::malformedReportRefused_data()
{
    QTest::addColumn<Items>("items");
    // Each row spoils one thing in an otherwise valid report: one version part, the version keys,
    // the product key or the action.
    QTest::newRow("fraction") << reportItems("update_info_pc", "KEY-1", "pc", {"2025", "1.5", "0"});
    QTest::newRow("negative") << reportItems("update_info_sd", "KEY-1", "sd", {"2025", "-1", "0"});
    QTest::newRow("empty") << reportItems("transfer_sd", "KEY-1", "sd", {"2025", "", "0"});
    QTest::newRow("text") << reportItems("update_info_pc", "KEY-1", "pc", {"2025", "one", "0"});
    // Only two version parts are passed, so reportItems() leaves out sd_version_update.
    QTest::newRow("version missing") << reportItems("update_info_sd", "KEY-1", "sd", {"2025", "1"});
    // The action reports a PC version, but the items carry the "sd" prefix, so the keys it needs
    // are absent.
    QTest::newRow("wrong version keys") << reportItems("update_info_pc", "KEY-1", "sd", {"2025", "1", "0"});
    QTest::newRow("unknown key") << reportItems("update_info_pc", "NOPE", "pc", {"2025", "1", "0"});
    // Written out by hand because reportItems() puts in a product key each time.
    QTest::newRow("no key") << Items {{"action", "update_info_sd"}, {"sd_version_major", "1"},
                                                               {"sd_version_minor", "0"}, {"sd_version_update", "0"}};
    QTest::newRow("unknown action") << reportItems("update_info_gps", "KEY-1", "pc", {"2025", "1", "0"});
}

void TestService::malformedReportRefused()
{
    QFETCH(Items, items);
    const int before = m_service->reports().size();
    // Unlike get_info, which answers 200 with an error text, a bad report gets an HTTP error. The
    // count below shows that it was not recorded either.
    QCOMPARE(get(apiUrl(*m_service, items)).status, 400);
    QCOMPARE(m_service->reports().size(), before);
}

void TestService::logHidesProductKey()
{
    get(apiUrl(*m_service, {{"action", "get_info"}, {"product_key", "SECRET-KEY-42"}, {"language", "EN"}}));
    get(apiUrl(*m_service, reportItems("update_info_pc", "KEY-1", "pc", {"3", "2", "1"})));
    // The service logs a request once it has answered it: wait for the line of the report.
    QTRY_VERIFY(m_service->logLines().join('\n').contains(QStringLiteral("pc_version_major=3")));
    const QStringList lines = m_service->logLines();
    QVERIFY(lines.first().startsWith(QStringLiteral("listening on http://127.0.0.1:")));
    // The log belongs to the shared service, so these checks also cover the requests of tests that
    // ran earlier. A new test that gets KEY-1 into a log line by another route would make this one
    // fail.
    const QString all = lines.join('\n');
    QVERIFY(!all.contains(QStringLiteral("SECRET")));
    QVERIFY(!all.contains(QStringLiteral("KEY-1")));
    // The key is cut to its first two characters and an ellipsis: "SECRET-KEY-42" becomes "SE…".
    QVERIFY2(all.contains(QStringLiteral("product_key=SE\u2026")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("pc_version_major=3")));
}

void TestService::logAndReportNameTheClient()
{
    // From a loopback address of its own, so that the client differs from anything in between.
    const QUrl url = apiUrl(*m_service, reportItems("update_info_pc", "KEY-1", "pc", {"7", "0", "7"}));
    // Only the path and query go on the request line, still encoded, since the connection itself
    // is made to a fixed host.
    const QByteArray request = "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                               + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QCOMPARE(exchangeBytes(m_service->port(), request, true, QHostAddress(QStringLiteral("127.0.0.7"))).status, 200);

    // No other report in these tests has the major version 7, so exactly one line can match. The
    // line may be written after the answer, hence the retry.
    QTRY_COMPARE(m_service->logLines().filter(QStringLiteral("pc_version_major=7")).size(), 1);
    const QString line = m_service->logLines().filter(QStringLiteral("pc_version_major=7")).first();
    // Fields are counted from 0, so this is the second one on the line, the client address.
    QCOMPARE(line.section(QLatin1Char(' '), 1, 1), QStringLiteral("127.0.0.7"));
    QCOMPARE(m_service->reports().last().remoteAddress, QStringLiteral("127.0.0.7"));
}

void TestService::headGivesLengthWithoutBody()
{
    const HttpAnswer answer = rawExchange(m_service->port(), "HEAD", "/files/maps/data.bin");
    QCOMPARE(answer.status, 200);
    // The length announced is that of the full file, 23890, although no body byte may follow.
    QCOMPARE(answer.headers.value("content-length").toLongLong(), qint64(m_content.size()));
    QCOMPARE(answer.bodyBytes, 0);
}

void TestService::rangeRequest_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // inclusive
    // m_content is already filled here, as initTestCase() has run. With its 23890 bytes the last
    // offset is 23889.
    const int last = m_content.size() - 1;
    QTest::newRow("middle") << QByteArray("bytes=100-199") << 100 << 199;
    QTest::newRow("open end") << QByteArray("bytes=1000-") << 1000 << last;
    // A suffix range counts from the end: the last ten bytes are 23880 to 23889, both included,
    // hence last - 9.
    QTest::newRow("suffix") << QByteArray("bytes=-10") << last - 9 << last;
    // An end past the file is cut back to the last byte, and the range is still served.
    QTest::newRow("end beyond the file") << QByteArray("bytes=10-99999999") << 10 << last;
    // -1 marks the row where no byte can be served and rangeRequest() expects a 416.
    QTest::newRow("start beyond the file") << QByteArray("bytes=99999999-") << -1 << -1;
}

void TestService::rangeRequest()
{
    QFETCH(QByteArray, range);
    QFETCH(int, from);
    QFETCH(int, to);
    const HttpAnswer answer = get(m_service->rootUrl().resolved(QUrl("files/maps/data.bin")), range);
    const QByteArray size = QByteArray::number(m_content.size());
    if (from < 0) {
        QCOMPARE(answer.status, 416);
        QCOMPARE(answer.headers.value("content-range"), "bytes */" + size);
        return;
    }
    QCOMPARE(answer.status, 206);
    QCOMPARE(answer.headers.value("content-range"),
             "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + size);
    // Both ends are inclusive, so 100 to 199 is 199 - 100 + 1 = 100 bytes.
    QCOMPARE(answer.body, m_content.mid(from, to - from + 1));
}

void TestService::pathOutsideFilesRefused_data()
{
    // Beside files/ lies a secret, and symlinks inside files/ lead to it and out of the catalogue.
    const QString root = m_catalogue.path();
    QFile::remove(root + "/secret.txt");
    QFile secret(root + "/secret.txt");
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    m_catalogue.addFile(QStringLiteral("sub/inside.txt"), "inside");
    // The first argument is the target and the second the link. Two of the links lead out of
    // files/, and the third stays inside to show that links are not refused as such.
    QFile::link(root + "/secret.txt", m_catalogue.filePath("sub/link-out.txt"));
    QFile::link(QStringLiteral("/etc"), m_catalogue.filePath("etc-link"));
    QFile::link(m_catalogue.filePath("sub/inside.txt"), m_catalogue.filePath("link-in.txt"));

    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    // The two rows expecting 200 show that the folder and its links are really served, so a 404
    // below is a refusal and not a broken setup.
    QTest::newRow("plain file") << QByteArray("/files/sub/inside.txt") << 200;
    QTest::newRow("symlink staying inside") << QByteArray("/files/link-in.txt") << 200;
    QTest::newRow("dot dot") << QByteArray("/files/../secret.txt") << 404;
    QTest::newRow("dot dot deeper") << QByteArray("/files/sub/../../secret.txt") << 404;
    // Refused although the path would end at an existing file inside files/: a ".." segment is
    // enough for a 404, wherever it leads.
    QTest::newRow("dot dot back inside") << QByteArray("/files/sub/../sub/inside.txt") << 404;
    QTest::newRow("encoded dots") << QByteArray("/files/%2e%2e/secret.txt") << 404;
    QTest::newRow("encoded dots, upper case") << QByteArray("/files/sub/%2E%2E/%2E%2E/secret.txt") << 404;
    QTest::newRow("encoded slashes") << QByteArray("/files/sub%2f..%2f..%2fsecret.txt") << 404;
    // Decodes to "/files//etc/passwd", the same path the next row sends unencoded.
    QTest::newRow("encoded slash, absolute") << QByteArray("/files/%2fetc%2fpasswd") << 404;
    QTest::newRow("absolute") << QByteArray("/files//etc/passwd") << 404;
    QTest::newRow("outside files") << QByteArray("/secret.txt") << 404;
    QTest::newRow("backslash") << QByteArray("/files/..\\secret.txt") << 404;
    QTest::newRow("encoded backslash") << QByteArray("/files/sub%5c..%5c..%5csecret.txt") << 404;
    QTest::newRow("symlink to a file outside") << QByteArray("/files/sub/link-out.txt") << 404;
    QTest::newRow("symlink to a folder outside") << QByteArray("/files/etc-link/passwd") << 404;
    // Read as a C string, the decoded path would end at the NUL and name the existing inside.txt,
    // so a 200 here would mean that the name had been cut.
    QTest::newRow("encoded NUL") << QByteArray("/files/sub/inside.txt%00.zip") << 404;
    QTest::newRow("folder") << QByteArray("/files/sub") << 404;
    QTest::newRow("unknown") << QByteArray("/files/missing.zip") << 404;
}

void TestService::pathOutsideFilesRefused()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    const HttpAnswer answer = rawExchange(m_service->port(), "GET", target);
    QCOMPARE(answer.status, status);
    // The body is checked as well as the status: "secret" is the text of the file outside, and
    // "root:" is what /etc/passwd would show. An error page repeating the requested name would
    // fail here too, since several targets contain "secret".
    QVERIFY(!answer.body.contains("secret"));
    QVERIFY(!answer.body.contains("root:"));
}

void TestService::testHooksOffUnlessAsked()
{
    TestCatalogue catalogue;
    const QUrl file = QUrl(catalogue.addFile(QStringLiteral("a.bin"), "a"));
    ServiceLauncher hooked(catalogue.path());
    hooked.setExtraArguments({"--delay", "/api/v2/info.xml=1500", "--fail", "/files/=503"});
    QVERIFY(hooked.start());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(get(hooked.serviceUrl().resolved(QUrl("info.xml?t=1"))).status, 200);
    QVERIFY(clock.elapsed() >= 1400);
    QCOMPARE(get(hooked.rootUrl().resolved(file)).status, 503);

    // A rate holds a file back to that many bytes a second, and it comes whole.
    const QByteArray slowContent(30000, 's');
    const QUrl slowFile = QUrl(catalogue.addFile(QStringLiteral("slow.bin"), slowContent));
    ServiceLauncher slow(catalogue.path());
    slow.setExtraArguments({"--rate", "/files/slow=15000"});
    QVERIFY(slow.start());
    clock.restart();
    const HttpAnswer slowAnswer = get(slow.rootUrl().resolved(slowFile));
    QCOMPARE(slowAnswer.status, 200);
    QCOMPARE(slowAnswer.body, slowContent);
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));

    // Without the flags the same requests are answered at once and normally.
    ServiceLauncher plain(catalogue.path());
    QVERIFY(plain.start());
    clock.restart();
    QCOMPARE(get(plain.serviceUrl().resolved(QUrl("info.xml?t=1"))).status, 200);
    QVERIFY(clock.elapsed() < 1400);
    QCOMPARE(get(plain.rootUrl().resolved(file)).status, 200);
}

void TestService::bigFileStreamedWithFlatMemory()
{
    const qint64 size = 1536LL * 1024 * 1024; // sparse: costs no disk
    m_catalogue.addFileOfSize(QStringLiteral("big/huge.img"), size);
    QCOMPARE(rawExchange(m_service->port(), "GET", "/files/maps/data.bin").status, 200); // warm the workers up
    // The peak never falls, so a short burst of memory during the transfer shows up even if it is
    // freed before the second reading.
    const qint64 before = memoryKiB(m_service->processId(), "VmHWM");
    QVERIFY(before > 0);

    // The body is counted but not kept; otherwise the test itself would hold 1.5 GiB.
    const HttpAnswer answer = rawExchange(m_service->port(), "GET", "/files/big/huge.img", {}, false);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.bodyBytes, size);

    const qint64 growth = memoryKiB(m_service->processId(), "VmHWM") - before;
    // The limit is 64 MiB against a file of 1536 MiB, so holding even a tenth of the file at once
    // would exceed it.
    QVERIFY2(growth < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growth)));
}

void TestService::tricklingHeadsKeepNoOneWaiting()
{
    ServiceLauncher service(m_catalogue.path());
    QVERIFY(service.start());
    const QUrl file = service.rootUrl().resolved(QUrl("files/maps/data.bin"));
    // 48 connections, each sending one byte a second, to tie up a service that gives every open
    // request a worker.
    HeadTrickler trickler(service.port(), 48, 1000);
    QTest::qWait(1500); // every slow connection is in and has sent a byte or two

    QElapsedTimer clock;
    clock.start();
    // The time limit turns a blocked service into a status of 0 and not an endless wait. The slow
    // connections go on sending during this call, as it runs an event loop.
    const HttpAnswer answer = get(file, {}, 3000);
    QVERIFY2(answer.status == 200, qPrintable(QStringLiteral("no answer after %1 ms").arg(clock.elapsed())));
    QCOMPARE(answer.body, m_content);

    // A head that never ends is given up on in the end, even while its bytes keep coming.
    QTRY_COMPARE_WITH_TIMEOUT(trickler.connectedCount(), 0, 13000);
    QCOMPARE(get(file, {}, 3000).status, 200);
}

void TestService::headerFloodCutOffWithFlatMemory_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("filler");
    // The three rows reach the limit by different ways: the number of header lines, a later
    // request on the same connection, and the length of a single line.
    QTest::newRow("many short lines") << QByteArray("GET /files/maps/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                                      << QByteArray("X-a: bc\r\n");
    // The first request is complete, so the flood falls into the second head. Limits that held
    // only for the start of a connection would miss it.
    QTest::newRow("after a first request")
        << QByteArray("GET /files/maps/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                      "GET /files/maps/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        << QByteArray("X-a: bc\r\n");
    QTest::newRow("one endless line") << QByteArray("GET /files/maps/data.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-a: ")
                                      << QByteArray("bcdefghijklmnopq");
}

void TestService::headerFloodCutOffWithFlatMemory()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, filler);
    ServiceLauncher service(m_catalogue.path());
    QVERIFY(service.start());
    const QUrl file = service.rootUrl().resolved(QUrl("files/maps/data.bin"));
    QCOMPARE(get(file).status, 200); // warm the workers up
    // The current size is used here, not the peak, and a first answered request keeps start-up
    // allocations out of the difference.
    const qint64 before = memoryKiB(service.processId(), "VmRSS");
    QVERIFY(before > 0);

    // 24 MiB on offer, of which less than 12 MiB may be accepted. The margin is wide because
    // `sent` also counts bytes that only reached the kernel's socket buffers.
    const qint64 total = 24LL * 1024 * 1024;
    FloodConnection flood;
    QVERIFY(flood.open(service.port()));
    flood.send(start, filler, total);
    QTest::qWait(200); // let the service take in what is on its way
    // Measured while the connection is still open, so that nothing read could have been freed.
    const qint64 growth = memoryKiB(service.processId(), "VmRSS") - before;
    const QString seen = QStringLiteral("the service took %1 of %2 bytes; its resident memory grew by %3 KiB")
                             .arg(flood.sent).arg(total).arg(growth);
    QVERIFY2(flood.cutOff && flood.sent < total / 2, qPrintable(seen));
    QVERIFY2(growth < 24 * 1024, qPrintable(seen));
    // A flooded service must still serve others, and the time limit keeps a stuck one from hanging
    // the test.
    QCOMPARE(get(file, {}, 3000).status, 200);
}

void TestService::sampleCatalogueIsConsistent()
{
    QTemporaryDir folder;
    QProcess generator;
    ChildProcess::endsWithThisProcess(generator);
    generator.start(ServiceLauncher::serviceBinary(), {"generate-sample", folder.path()});
    QVERIFY(generator.waitForFinished(30000));
    QCOMPARE(generator.exitCode(), 0);
    const QByteArray printed = generator.readAllStandardOutput();
    const QStringList keys {"DEMO-PC-2025", "DEMO-PC-2024", "DEMO-SD-2025", "DEMO-NOTICE", "DEMO-GPSDATA"};
    for (const QString& key : keys)
        QVERIFY2(printed.contains(key.toUtf8()), printed.constData());

    // Every address a demo product names, fetched through the service, matches its digest.
    ServiceLauncher service(folder.path());
    QVERIFY(service.start());
    static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{32}$"));
    QUrl pcMap;
    QJsonObject products;
    for (const QString& key : keys) {
        const QJsonObject product = QJsonDocument::fromJson(
            get(apiUrl(service, {{"action", "get_info"}, {"product_key", key}, {"language", "EN"}})).body).object();
        QVERIFY2(!product.isEmpty(), qPrintable(key));
        Items downloads {{product.value("basecamp_pc_download").toString(),
                                                   product.value("basecamp_pc_md5").toString()}};
        for (const char* kind : {"subproducts_SD", "subproducts_PC"})
            for (const QJsonValue& sub : product.value(kind).toArray())
                downloads.append({sub["map"].toString(), sub["md5"].toString()});
        for (const auto& [address, md5] : downloads) {
            QVERIFY2(lowerHex.match(md5).hasMatch(), qPrintable(key + ": " + md5));
            const HttpAnswer file = get(QUrl(address));
            QCOMPARE(file.status, 200);
            QCOMPARE(TestCatalogue::md5Of(file.body), md5);
        }
        products.insert(key, product);
        if (key == QLatin1String("DEMO-PC-2025"))
            pcMap = QUrl(product["subproducts_PC"][0]["map"].toString());
        if (key == QLatin1String("DEMO-SD-2025"))
            QCOMPARE(product.value("subproducts_SD").toArray().size(), 2);
        if (key == QLatin1String("DEMO-NOTICE"))
            QVERIFY(product.value("notice").toString().contains("<a href=\"" + service.rootUrl().toString().chopped(1)));
        if (key == QLatin1String("DEMO-GPSDATA"))
            QCOMPARE(get(QUrl(product.value("additional_gps_data_url").toString())).status, 200);
    }

    // Last year's map is the same product's maps, older: installed first, it makes this year's an update.
    const QJsonObject older = products.value("DEMO-PC-2024").toObject();
    const QJsonObject current = products.value("DEMO-PC-2025").toObject();
    QCOMPARE(older["subproducts_PC"][0]["fid"], current["subproducts_PC"][0]["fid"]);
    QCOMPARE(QStringList({older["latest_version_major"].toVariant().toString(), older["latest_version_minor"].toVariant().toString(),
                          older["latest_version_update"].toVariant().toString()}),
             QStringList({"2024", "3", "0"}));
    const QByteArray olderZip = get(QUrl(older["subproducts_PC"][0]["map"].toString())).body;
    archive* olderReader = archive_read_new();
    archive_read_support_format_zip(olderReader);
    QCOMPARE(archive_read_open_memory(olderReader, olderZip.constData(), size_t(olderZip.size())), ARCHIVE_OK);
    int olderMaps = 0;
    for (archive_entry* entry = nullptr; archive_read_next_header(olderReader, &entry) == ARCHIVE_OK;) {
        if (!QString::fromUtf8(archive_entry_pathname(entry)).endsWith("/Info.xml"))
            continue;
        QByteArray xml(archive_entry_size(entry), '\0');
        archive_read_data(olderReader, xml.data(), size_t(xml.size()));
        QVERIFY2(QRegularExpression("<SubProduct>\\s*<Name>Norvanta [^<]* 2024\\.3\\.0<").match(QString::fromUtf8(xml)).hasMatch(),
                 xml.constData());
        ++olderMaps;
    }
    archive_read_free(olderReader);
    QCOMPARE(olderMaps, 2);

    // The PC archive: two vendor map folders with their descriptions, and a stray file on top.
    const QByteArray zip = get(pcMap).body;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    QCOMPARE(archive_read_open_memory(reader, zip.constData(), size_t(zip.size())), ARCHIVE_OK);
    QStringList infoFolders;
    QStringList topLevelFiles;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (name.endsWith("/Info.xml")) {
            QByteArray xml(archive_entry_size(entry), '\0');
            archive_read_data(reader, xml.data(), size_t(xml.size()));
            QVERIFY(xml.contains("<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">"));
            QVERIFY(QRegularExpression("<ID>\\d+</ID>").match(QString::fromUtf8(xml)).hasMatch());
            QVERIFY(QRegularExpression("<SubProduct>\\s*<Name>Norvanta [^<]* 2025\\.1").match(QString::fromUtf8(xml)).hasMatch());
            infoFolders << name.section('/', 0, 0);
        } else if (!name.contains('/')) {
            topLevelFiles << name;
        }
    }
    archive_read_free(reader);
    QCOMPARE(infoFolders.size(), 2);
    for (const QString& folderName : infoFolders)
        QVERIFY(folderName.startsWith("Norvanta"));
    QCOMPARE(topLevelFiles.size(), 1);

    const QByteArray versionDocument = get(service.serviceUrl().resolved(QUrl("info.xml?t=1"))).body;
    QVERIFY(versionDocument.contains("<current>2.2.9</current>"));
    QVERIFY(versionDocument.contains("<minimum>2.2.9</minimum>"));
}

void TestService::terminationEndsTheServiceCleanly_data()
{
    QTest::addColumn<int>("requests");
    QTest::newRow("idle") << 0;
    QTest::newRow("after requests") << 3;
}

// SIGTERM stops the service while its threads are still winding down; what stops it must not
// reach into what the main thread already took down (a sanitizer report ends it with status 1,
// or 66 under the thread sanitizer).
void TestService::terminationEndsTheServiceCleanly()
{
    QFETCH(int, requests);
    for (int run = 0; run < 5; ++run) {
        ServiceLauncher service(m_catalogue.path());
        QVERIFY(service.start());
        for (int i = 0; i < requests; ++i)
            QCOMPARE(rawExchange(service.port(), "GET", "/files/maps/data.bin").status, 200);
        service.stop();
        QVERIFY2(service.stoppedCleanly(), qPrintable(QStringLiteral("run %1").arg(run)));
    }
}

// Uses QCoreApplication, so the tests run without a display while timers, sockets and event loops
// still work.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
