#include "faultserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {
constexpr qint64 Piece = 64 * 1024;
// Keeps a large body from being queued whole in the socket. The mark is checked before each write,
// so the queue can pass it by less than one Piece.
constexpr qint64 QueuedAhead = 256 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
}

// One connection: reads one request, answers it as its route says, closes.
class FaultServer::Answer : public QObject
{
public:
    // The socket is the parent, so its deleteLater() on disconnection also takes the answer and
    // its timers.
    Answer(FaultServer* server, QTcpSocket* socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { sendMore(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void readRequest()
    {
        // Anything that arrives after the first complete request is dropped.
        if (m_answering)
            return;
        m_request += m_socket->readAll();
        // The headers can come in several chunks, so nothing is parsed before the blank line that
        // ends them.
        const int end = int(m_request.indexOf("\r\n\r\n"));
        if (end < 0)
            return;
        m_answering = true;
        // "GET /a?x=1 HTTP/1.1" gives three words, and the path becomes "/a". value() yields an
        // empty word where one is missing, so a malformed line does not index out of range.
        const QList<QByteArray> words = m_request.left(int(m_request.indexOf("\r\n"))).split(' ');
        const QByteArray method = words.value(0);
        m_path = QString::fromLatin1(words.value(1));
        const int query = int(m_path.indexOf(QLatin1Char('?')));
        if (query >= 0)
            m_path.truncate(query);
        // Logged before the route is looked up, so 404s and unanswered HEADs are counted too.
        m_server->m_requests.append({ method, m_path });
        answer(method == "HEAD");
    }

    void answer(bool head)
    {
        const auto found = m_server->m_routes.constFind(m_path);
        if (found == m_server->m_routes.constEnd()) {
            writeError(404, head);
            return;
        }
        // A copy: clearing the faults below changes this answer only, not the route the server
        // holds.
        m_route = *found;
        if (head && m_route.silentHead)
            return;
        // With a count the faults are the GETs': HEAD is always answered plainly.
        const int nth = head ? 0 : ++m_server->m_gets[m_path];
        if (m_route.faultyGets >= 0 && (head || nth > m_route.faultyGets)) {
            m_route.status = 200;
            m_route.pauseAfter = m_route.dropAfter = m_route.truncateAfter = m_route.corruptAt = -1;
            m_route.lengthOffBy = 0;
            m_route.servedTwice = false;
            m_route.trickleBytes = 0;
        }
        // Tested before the status, so a route with both set redirects.
        if (!m_route.redirectTo.isEmpty()) {
            m_socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_route.redirectTo.toEncoded() +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_socket->disconnectFromHost();
            return;
        }
        if (m_route.status != 200) {
            writeError(m_route.status, head);
            return;
        }
        // isNull(), not isEmpty(), so that an explicit body of no bytes is served as such.
        m_body = m_route.body.isNull() ? FaultServer::pattern(m_route.size) : m_route.body;
        if (m_route.corruptAt >= 0 && m_route.corruptAt < m_body.size())
            m_body[m_route.corruptAt] = char(m_body.at(m_route.corruptAt) ^ 0x5a);
        qint64 announced = m_body.size();
        if (!head) {
            if (m_route.servedTwice) {
                m_body += m_body;
                announced = m_body.size();
            }
            // For 1000 bytes served twice with lengthOffBy -100, a GET announces 1900 and a HEAD
            // 1000. The floor of 0 keeps a negative length out of the header.
            announced = std::max<qint64>(0, announced + m_route.lengthOffBy);
        }
        QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        if (head ? m_route.headLength : m_route.getLength)
            headers += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        m_socket->write(headers + "\r\n");
        if (head) {
            m_socket->disconnectFromHost();
            return;
        }
        if (m_route.trickleBytes > 0) {
            auto* trickle = new QTimer(this);
            connect(trickle, &QTimer::timeout, this, [this] {
                if (!m_paused)  // a pause is silence, not saved-up allowance
                    m_trickleAllowance += m_route.trickleBytes;
                sendMore();
            });
            trickle->start(m_route.trickleMs);
            // The first portion needs no tick: with 1000 bytes every 50 ms, 1000 go at once and
            // 1000 more at each tick.
            m_trickleAllowance = m_route.trickleBytes;
        }
        // Until this is set sendMore() returns at once, so bytesWritten signals from an error page
        // or a redirect send no body.
        m_sending = true;
        sendMore();
    }

    void writeError(int status, bool head)
    {
        const QByteArray page = "<html><body><h1>" + QByteArray::number(status) + ' ' + reasonOf(status) +
                                "</h1><p>This error page is not the file.</p></body></html>";
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                        "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(page.size()) + "\r\n\r\n");
        if (!head)
            m_socket->write(page);
        // Closes only after the queued page has gone out; a HEAD gets the page's length without
        // the page.
        m_socket->disconnectFromHost();
    }

    void sendMore()
    {
        if (!m_sending || m_paused)
            return;
        while (m_offset < m_body.size() && m_socket->bytesToWrite() < QueuedAhead) {
            // Finds the nearest mark ahead. A 100000-byte body with pauseAfter 70000 goes out as
            // 65536 and 4464 bytes, pauses, then sends the other 30000.
            qint64 stop = m_body.size();
            if (m_route.pauseAfter >= 0 && !m_pauseDone)
                stop = std::min(stop, m_route.pauseAfter);
            if (m_route.dropAfter >= 0)
                stop = std::min(stop, m_route.dropAfter);
            if (m_route.truncateAfter >= 0)
                stop = std::min(stop, m_route.truncateAfter);
            if (m_offset >= stop) {
                // When marks coincide a drop wins over a truncation, and either wins over a pause.
                if (m_route.dropAfter >= 0 && m_offset >= m_route.dropAfter) {
                    dropWhenFlushed();
                    return;
                }
                if (m_route.truncateAfter >= 0 && m_offset >= m_route.truncateAfter) {
                    m_sending = false;
                    m_socket->disconnectFromHost();  // what is queued goes out, then an orderly close
                    return;
                }
                pause();
                return;
            }
            qint64 length = std::min(Piece, stop - m_offset);
            if (m_route.trickleBytes > 0) {
                length = std::min(length, m_trickleAllowance);
                // The allowance is used up; the next tick adds to it and calls again.
                if (length <= 0)
                    return;
                m_trickleAllowance -= length;
            }
            m_socket->write(m_body.constData() + m_offset, length);
            m_offset += length;
            m_server->m_bytesSent[m_path] += length;
        }
        // An empty body comes straight here, as does one whose marks lie at or past its end.
        if (m_offset >= m_body.size()) {
            m_sending = false;
            m_socket->disconnectFromHost();  // sends what is queued, then closes
        }
    }

    void pause()
    {
        // Holds off the calls that bytesWritten and the trickle timer go on making during the
        // pause.
        m_paused = true;
        // A timer of the answer's own: it goes with the connection, so a client that gave up
        // during the pause leaves nothing running here.
        auto* resume = new QTimer(this);
        resume->setSingleShot(true);
        connect(resume, &QTimer::timeout, this, [this, resume] {
            resume->deleteLater();
            m_paused = false;
            // Set before sending resumes, or the same mark would start the pause again without
            // end.
            m_pauseDone = true;
            sendMore();
        });
        resume->start(m_route.pauseMs);
    }

    void dropWhenFlushed()
    {
        m_sending = false;
        // abort() throws away what is still queued, so it has to wait for an empty queue. If the
        // queue is empty already, no further bytesWritten would come to trigger it.
        if (m_socket->bytesToWrite() == 0) {
            m_socket->abort();
            return;
        }
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                m_socket->abort();
        });
    }

    FaultServer* m_server;
    QTcpSocket* m_socket;
    QByteArray m_request;
    QString m_path;
    Route m_route;
    QByteArray m_body;
    qint64 m_offset = 0;
    qint64 m_trickleAllowance = 0;
    bool m_answering = false;
    bool m_sending = false;
    bool m_paused = false;
    bool m_pauseDone = false;
};

FaultServer::Route FaultServer::Route::ofSize(qint64 bytes)
{
    Route route;
    route.size = bytes;
    return route;
}

FaultServer::FaultServer(QObject* parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &FaultServer::onNewConnection);
}

FaultServer::~FaultServer()
{
    close();
}

bool FaultServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

void FaultServer::setRoute(const QString& path, const Route& route)
{
    m_routes.insert(path, route);
}

QUrl FaultServer::url(const QString& path) const
{
    // The port is known only after start(). The path is filled in last, so a percent sign in it is
    // not taken for a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

int FaultServer::count(const QByteArray& method, const QString& path) const
{
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(),
                             [&](const Request& r) { return r.method == method && r.path == path; }));
}

int FaultServer::openConnections() const
{
    // A socket goes (later) once its connection is closed, from either end.
    int open = 0;
    for (const QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        open += socket->state() != QAbstractSocket::UnconnectedState;
    return open;
}

QByteArray FaultServer::pattern(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char((i * 31 + i / 4093) & 0xff);  // period is neither a power of two nor short
    return body;
}

void FaultServer::onNewConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        socket->setParent(this);
        new Answer(this, socket);
    }
}
