#include "childprocess.h"
#include "servicelauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// In the environment of a copy of this program that starts a child, prints "child <pid>" and
// dies: "service kill", "service abort", "process kill".
constexpr char DyingParent[] = "CARTAVOLTA_TEST_DYING_PARENT";

int dyingParent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList how = QString::fromLocal8Bit(qgetenv(DyingParent)).split(QLatin1Char(' '));
    QTemporaryDir catalogue;
    ServiceLauncher service(catalogue.path());
    QProcess process;
    qint64 child = 0;
    if (how.value(0) == QLatin1String("service")) {
        if (!service.start())
            return 2;
        child = service.processId();
    } else {
        ChildProcess::endsWithThisProcess(process);
        process.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), { QStringLiteral("600") });
        if (!process.waitForStarted())
            return 2;
        child = process.processId();
    }
    std::printf("child %lld\n", child);
    std::fflush(stdout);
    if (how.value(1) == QLatin1String("abort"))
        std::abort();
    ::kill(::getpid(), SIGKILL);
    return 0;
}

// Running, or stopped: not gone and not a zombie waiting to be reaped.
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int state = int(line.lastIndexOf(')')) + 2;
    return state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

}

// The programs the tests start end with the test, however it ends.
class TestChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void childEndsWithItsTest_data();
    void childEndsWithItsTest();
};

void TestChildProcess::childEndsWithItsTest_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("service, test killed") << "service kill";
    QTest::newRow("service, test aborted") << "service abort";
    QTest::newRow("other program, test killed") << "process kill";
}

void TestChildProcess::childEndsWithItsTest()
{
    QFETCH(QString, how);
    QProcess parent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(DyingParent), how);
    parent.setProcessEnvironment(environment);
    parent.setProcessChannelMode(QProcess::SeparateChannels);
    parent.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(parent.waitForFinished(60000));
    QCOMPARE(parent.exitStatus(), QProcess::CrashExit);
    const QByteArray said = parent.readAllStandardOutput();
    const int at = int(said.indexOf("child "));
    QVERIFY2(at >= 0, said.constData());
    const qint64 child = said.mid(at + 6).trimmed().split('\n').first().toLongLong();
    QVERIFY(child > 0);

    const bool ended = QTest::qWaitFor([&] { return !alive(child); }, 10000);
    if (!ended)
        ::kill(pid_t(child), SIGKILL);
    QVERIFY2(ended, "the child outlived the test that started it");
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(DyingParent))
        return dyingParent(argc, argv);
    QCoreApplication app(argc, argv);
    TestChildProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_childprocess.moc"
