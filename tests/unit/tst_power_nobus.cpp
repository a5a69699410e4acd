/*
 * Points the system bus address at a socket that does not exist and checks that repeated
 * keep-awake calls still return, within 10 seconds altogether.
 */
#include "platform/power.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// Keep-awake requests on a computer without a system bus (containers, minimal installs).
class PowerWithoutBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestsAreQuietNoOps();

private:
    QTemporaryDir m_dir;
};

void PowerWithoutBusTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_dir.filePath(QStringLiteral("no-such-socket")).toUtf8());
}

void PowerWithoutBusTest::requestsAreQuietNoOps()
{
    QElapsedTimer clock;
    clock.start();
    // The sequence covers a request after a failed one, a release with nothing held, and a new
    // request after that.
    platform::preventSleep();
    platform::preventSleep();
    platform::allowSleep();
    platform::allowSleep();
    platform::preventSleep();
    platform::allowSleep();
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(PowerWithoutBusTest)
#include "tst_power_nobus.moc"
