/*
 * Checks that platform::preventSleep() takes a single logind lock and platform::allowSleep() gives
 * it back, and that a refused or unanswered request leaves nothing held. initTestCase() starts a
 * private bus, names it in the environment and registers FakeLogind on it, all before a test
 * touches the platform code. The fake answers on its own thread while the tests read its call
 * record and probe its pipe from the main one, so a mutex guards both. cleanup() releases the lock
 * and resets the fake, so each test starts with no calls recorded and locks granted.
 */
#include "childprocess.h"
#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A private bus daemon stands in for the system bus, and FakeLogind for logind on it. The
// lock it hands out is the write end of a pipe, so the test sees through the read end
// whether any copy of the lock is still open.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    enum class Answer { Lock, Deny, Never };

    ~FakeLogind() override { closeReadEnd(); }

    void setAnswer(Answer answer) { m_answer = answer; }

    QStringList calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

    // Leaves m_readEnd alone, so lockOpen() still reports on the last lock after a reset.
    void reset()
    {
        QMutexLocker locker(&m_mutex);
        m_calls.clear();
        m_answer = Answer::Lock;
    }

    // True while a lock handed out last is open somewhere.
    bool lockOpen() const
    {
        QMutexLocker locker(&m_mutex);
        if (m_readEnd < 0)
            return false;
        // Nobody writes to the pipe, so a poll with no wait returns 0 while a write end is open;
        // once the last copy closes, the hang-up makes it return 1.
        pollfd p{m_readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // no hang-up yet
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        QMutexLocker locker(&m_mutex);
        // Recorded before the answer is chosen, so refused and unanswered requests count too. The
        // reason is reduced to present or empty, which keeps its wording out of the comparison.
        m_calls << QStringList({what, who, why.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<reason>"), mode})
                       .join(QLatin1Char('|'));
        switch (m_answer.load()) {
        case Answer::Never:
            setDelayedReply(true); // and never reply
            return {};
        case Answer::Deny:
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed"));
            return {};
        case Answer::Lock:
            break;
        }
        int ends[2];
        // Close-on-exec keeps a child process from inheriting the write end, which would make a
        // released lock look open.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        // m_mutex is already held here and is not recursive: closeReadEnd() would deadlock.
        closeReadEndLocked();
        m_readEnd = ends[0];
        const QDBusUnixFileDescriptor lock(ends[1]); // keeps its own copy
        ::close(ends[1]);
        return lock;
    }

private:
    void closeReadEnd()
    {
        QMutexLocker locker(&m_mutex);
        closeReadEndLocked();
    }
    void closeReadEndLocked()
    {
        if (m_readEnd >= 0)
            ::close(m_readEnd);
        m_readEnd = -1;
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    std::atomic<Answer> m_answer{Answer::Lock};
    int m_readEnd = -1;
};

Q_DECLARE_METATYPE(FakeLogind::Answer)

class PowerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void holdsLockUntilAllowed();
    void failedRequestHoldsNothing_data();
    void failedRequestHoldsNothing();

private:
    QTemporaryDir m_dir;
    QProcess m_busDaemon;
    QThread m_serviceThread;
    FakeLogind* m_logind = nullptr;
};

void PowerTest::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_dir.isValid());
    ChildProcess::endsWithThisProcess(m_busDaemon);
    // The session configuration lets a client own the logind name. Without forking, the daemon
    // stays the process that m_busDaemon can terminate; its address arrives on standard output.
    m_busDaemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    QVERIFY(m_busDaemon.waitForStarted());
    QTRY_VERIFY(m_busDaemon.canReadLine());
    const QString address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // Has to be set before this process first connects to the system bus, because the address is
    // read on connecting.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    // The service answers on its own thread: the code under test blocks the main one.
    m_serviceThread.start();
    m_logind = new FakeLogind;
    // Qt delivers bus calls in the registered object's thread, so this is what moves Inhibit() off
    // the main thread.
    m_logind->moveToThread(&m_serviceThread);
    connect(&m_serviceThread, &QThread::finished, m_logind, &QObject::deleteLater);
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
    QVERIFY(service.isConnected());
    QVERIFY(service.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_logind, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
}

// The lock goes back while the bus still runs, and the service disconnects before the thread's end
// deletes m_logind. After a skipped start the thread and daemon never ran, and the waits return at
// once.
void PowerTest::cleanupTestCase()
{
    platform::allowSleep();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    m_serviceThread.quit();
    m_serviceThread.wait();
    m_busDaemon.terminate();
    m_busDaemon.waitForFinished();
}

void PowerTest::cleanup()
{
    platform::allowSleep();
    if (m_logind)
        m_logind->reset();
}

void PowerTest::holdsLockUntilAllowed()
{
    const QString expectedCall = QStringLiteral("sleep:idle|Cartavolta|<reason>|block");

    platform::preventSleep();
    QCOMPARE(m_logind->calls(), QStringList{expectedCall});
    QVERIFY(m_logind->lockOpen());

    // Already held: no second lock.
    platform::preventSleep();
    QCOMPARE(m_logind->calls().size(), 1);
    QVERIFY(m_logind->lockOpen());

    platform::allowSleep();
    // Retried, since copies of the descriptor made for the reply may be freed on another thread a
    // moment later.
    QTRY_VERIFY(!m_logind->lockOpen());
    // A release with nothing held must do no harm: the next request still has to reach logind.
    platform::allowSleep();

    // Held again after the release.
    platform::preventSleep();
    QCOMPARE(m_logind->calls(), QStringList({expectedCall, expectedCall}));
    QVERIFY(m_logind->lockOpen());
    platform::allowSleep();
    QTRY_VERIFY(!m_logind->lockOpen());
}

void PowerTest::failedRequestHoldsNothing_data()
{
    QTest::addColumn<FakeLogind::Answer>("answer");
    QTest::newRow("denied") << FakeLogind::Answer::Deny;
    QTest::newRow("never answered") << FakeLogind::Answer::Never;
}

void PowerTest::failedRequestHoldsNothing()
{
    QFETCH(FakeLogind::Answer, answer);
    m_logind->setAnswer(answer);

    QElapsedTimer clock;
    clock.start();
    platform::preventSleep();
    // Far below the bus's 25 s default: a silent logind must not freeze the window.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_logind->calls().size(), 1);
    platform::allowSleep();

    // Nothing was held, so the next request asks again.
    m_logind->setAnswer(FakeLogind::Answer::Lock);
    platform::preventSleep();
    // Two calls: the failed one, then this one.
    QCOMPARE(m_logind->calls().size(), 2);
    QVERIFY(m_logind->lockOpen());
}

QTEST_GUILESS_MAIN(PowerTest)
#include "tst_power.moc"
