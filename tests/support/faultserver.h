#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A loopback HTTP server that misbehaves on request, for what a well-behaved file server never
// does: answers without a size, pauses in the middle of a body, drops the connection, ends a
// body short of its announced length, announces a length other than the body's, serves the
// body twice over, serves bytes other than the file's, answers 404 or 500, trickles, or
// redirects. It serves from memory (a generated pattern by default),
// in the thread that creates it, whenever that thread's event loop runs (popups included).
// Every answer closes its connection.
class FaultServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Route
    {
        qint64 size = 0;            // body length; the body is pattern(size) unless `body` is set
        QByteArray body;            // explicit body (overrides `size`)
        int status = 200;           // 404, 500...: answered with a small HTML error page
        bool headLength = true;     // HEAD announces Content-Length
        bool getLength = true;      // GET announces Content-Length (else the close ends the body)
        qint64 pauseAfter = -1;     // after this many body bytes...
        int pauseMs = 0;            // ...wait this long before the rest
        qint64 dropAfter = -1;      // after this many body bytes the connection is cut
        qint64 truncateAfter = -1;  // after this many body bytes the connection is closed in
                                    // order, short of the Content-Length it announced
        qint64 corruptAt = -1;      // the body byte at this offset is served changed: a body
                                    // of the right length whose digest is not the file's
        qint64 lengthOffBy = 0;     // the GET announces a Content-Length this many bytes more
                                    // (negative: fewer) than the body it serves; a body that
                                    // runs on past its length, or ends short of it
        bool servedTwice = false;   // the GET serves the body twice, one copy after the other,
                                    // announced as such; HEAD announces it once
        int trickleBytes = 0;       // when set, the body goes out this many bytes...
        int trickleMs = 0;          // ...every trickleMs
        QUrl redirectTo;            // answered with 302 to this address
        bool silentHead = false;    // HEAD is taken in and never answered (the connection stays)
        int faultyGets = -1;        // the faults above apply to this many GETs, then it serves
                                    // plainly (status 200, no pause, drop, truncation,
                                    // corruption, wrong length, repetition or trickle), and HEAD
                                    // is always plain; -1: every request is faulty

        // Builders for the usual cases.
        static Route ofSize(qint64 bytes);
        Route& withoutHeadLength() { headLength = false; return *this; }
        Route& withoutLength() { headLength = getLength = false; return *this; }
        Route& withoutGetLength() { getLength = false; return *this; }
        Route& pausing(qint64 afterBytes, int ms) { pauseAfter = afterBytes; pauseMs = ms; return *this; }
        Route& dropping(qint64 afterBytes) { dropAfter = afterBytes; return *this; }
        Route& truncating(qint64 afterBytes) { truncateAfter = afterBytes; return *this; }
        Route& corrupting(qint64 atByte) { corruptAt = atByte; return *this; }
        Route& announcingOffBy(qint64 bytes) { lengthOffBy = bytes; return *this; }
        Route& servingTwice() { servedTwice = true; return *this; }
        Route& trickling(int bytes, int everyMs) { trickleBytes = bytes; trickleMs = everyMs; return *this; }
        Route& answering(int httpStatus) { status = httpStatus; return *this; }
        Route& faultyFor(int gets) { faultyGets = gets; return *this; }
        Route& withSilentHead() { silentHead = true; return *this; }
    };

    struct Request
    {
        QByteArray method;
        QString path;
    };

    explicit FaultServer(QObject* parent = nullptr);
    ~FaultServer() override;

    // Listens on 127.0.0.1 at a free port; false when that failed.
    bool start();

    void setRoute(const QString& path, const Route& route);
    QUrl url(const QString& path) const;

    const QList<Request>& requests() const { return m_requests; }
    int count(const QByteArray& method, const QString& path) const;
    // Body bytes handed to the socket for `path` over all its answers.
    qint64 bytesSent(const QString& path) const { return m_bytesSent.value(path); }
    // Connections not yet closed: answers under way, or taken in and not yet answered.
    int openConnections() const;

    // The body every sized route serves: a repeating pattern that shows shifts and repeats.
    static QByteArray pattern(qint64 size);

private:
    class Answer;
    void onNewConnection();

    QHash<QString, Route> m_routes;
    QHash<QString, int> m_gets;
    QHash<QString, qint64> m_bytesSent;
    QList<Request> m_requests;
    friend class Answer;
};
