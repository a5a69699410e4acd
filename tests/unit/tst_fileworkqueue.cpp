#include "childprocess.h"
#include "platform/fileworkqueue.h"
#include "protectedfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using platform::FileWorkQueue;

namespace {

// Set in the environment of the copy of this program that queues work and then ends.
const char* const ExitChild = "CARTAVOLTA_FILEWORK_EXIT_CHILD";
// Set besides for the copy that queues, first, cancellable work that only ends when stopped.
const char* const CancellableChild = "CARTAVOLTA_FILEWORK_EXIT_CANCELLABLE";

// A folder of `files` files in `folders` subfolders, like a small map.
bool makeTree(const QString& root, int folders, int files)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/sub%1/deeper").arg(f);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < files / folders; ++i) {
            QFile file(folder + QStringLiteral("/tile%1.img").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(512, 't')) != 512)
                return false;
        }
    }
    return true;
}

// Keeps the queue's thread busy until released, so that what is queued behind it is still
// waiting when the test acts.
class HeldQueue
{
public:
    HeldQueue()
    {
        auto released = m_released;
        FileWorkQueue::instance()->run([released] {
            while (!*released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        });
    }
    ~HeldQueue() { release(); }
    void release() { *m_released = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_released = std::make_shared<std::atomic<bool>>(false);
};

// The copy of this program started by exitWaitsForQueuedWork: queues a slow piece of work and a
// removal behind it, then returns from main at once, as the program does when its window closes.
int exitChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString tree = qEnvironmentVariable(ExitChild);
    if (qEnvironmentVariableIsSet(CancellableChild)) {
        const QString started = tree + QStringLiteral(".started");
        FileWorkQueue::instance()->runCancellable([started](const FileWorkQueue::StopRequested& stopRequested) {
            QFile(started).open(QIODevice::WriteOnly);
            while (!stopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
        });
        // Work that may be left for later, queued behind it, is not even begun.
        FileWorkQueue::instance()->runCancellable([tree](const FileWorkQueue::StopRequested& stopRequested) {
            if (!stopRequested())
                QFile(tree + QStringLiteral(".late")).open(QIODevice::WriteOnly);
            return true;
        });
        // Ending at once would stop the first piece before it ever ran.
        while (!QFileInfo::exists(started))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FileWorkQueue::instance()->run([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return true;
    });
    FileWorkQueue::instance()->remove(tree);
    return 0;
}

}

// The queue that takes tree removals and other long file work off the GUI thread.
class TestFileWorkQueue : public QObject
{
    Q_OBJECT

private slots:
    void removalOutlivesWhoQueuedIt();
    void workRunsInTheOrderItWasQueued();
    void failedRemovalIsReported();
    void whenDoneWaitsForEverythingQueuedBefore();
    void exitWaitsForQueuedWork_data();
    void exitWaitsForQueuedWork();
};

// A page queues the removal of its staging folder in its destructor; the page is gone long
// before the removal runs, and the removal must still happen (and not call back into the page).
void TestFileWorkQueue::removalOutlivesWhoQueuedIt()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("staging"));
    QVERIFY(makeTree(tree, 20, 2000));
    bool called = false;
    {
        HeldQueue held;
        auto page = std::make_unique<QObject>();
        FileWorkQueue::instance()->remove(tree, page.get(), [&](bool) { called = true; });
        page.reset();
        QVERIFY2(QFileInfo::exists(tree), "the removal waits behind the held work");
    }
    FileWorkQueue::instance()->waitUntilDone();
    QVERIFY(!QFileInfo::exists(tree));
    QCoreApplication::processEvents();
    QVERIFY2(!called, "the answer never reaches an object that is gone");

    // With its context alive the answer comes, on this thread, from the event loop.
    QVERIFY(makeTree(tree, 2, 20));
    QObject context;
    bool answer = false;
    Qt::HANDLE answeredOn = nullptr;
    FileWorkQueue::instance()->remove(tree, &context, [&](bool removed) {
        answer = removed;
        answeredOn = QThread::currentThreadId();
    });
    QTRY_VERIFY(answeredOn != nullptr);
    QVERIFY(answer);
    QCOMPARE(answeredOn, QThread::currentThreadId());
    QVERIFY(!QFileInfo::exists(tree));
}

// The staging folder is removed by one page and filled again by the next: the filling must
// never be undone by a removal that was queued before it.
void TestFileWorkQueue::workRunsInTheOrderItWasQueued()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("staging"));
    QVERIFY(makeTree(tree, 10, 1000));
    {
        HeldQueue held;
        FileWorkQueue::instance()->remove(tree);
        FileWorkQueue::instance()->run([tree] { return makeTree(tree, 1, 1); });
        FileWorkQueue::instance()->remove(tree + QStringLiteral("/sub0/deeper/tile0.img"));
        FileWorkQueue::instance()->run([tree] {
            QFile file(tree + QStringLiteral("/fresh.bin"));
            return file.open(QIODevice::WriteOnly);
        });
    }
    FileWorkQueue::instance()->waitUntilDone();
    QVERIFY(QFileInfo::exists(tree + QStringLiteral("/fresh.bin")));
    QVERIFY(QFileInfo::exists(tree + QStringLiteral("/sub0/deeper")));
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/sub0/deeper/tile0.img")));
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/sub1")));
}

void TestFileWorkQueue::failedRemovalIsReported()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("staging"));
    QVERIFY(makeTree(tree, 2, 10));
    ProtectedFile stuck(tree + QStringLiteral("/sub1/stuck.img"));
    if (!stuck.isProtected())
        QSKIP("cannot make a file that resists removal here");

    QSignalSpy failures(FileWorkQueue::instance(), &FileWorkQueue::removalFailed);
    QObject context;
    int answers = 0;
    bool removed = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^could not remove .*staging: .*stuck")));
    FileWorkQueue::instance()->remove(tree, &context, [&](bool result) {
        removed = result;
        ++answers;
    });
    QTRY_COMPARE(answers, 1);
    QVERIFY(!removed);
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures.first().at(0).toString(), tree);
    QVERIFY2(failures.first().at(1).toString().contains(QLatin1String("stuck.img")),
             qPrintable(failures.first().at(1).toString()));
    // What could go went; the file that resisted is still there.
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/sub0")));
    QVERIFY(QFileInfo::exists(tree + QStringLiteral("/sub1/stuck.img")));
}

// The start-up waits this way for the recovery before anything reads the map folders.
void TestFileWorkQueue::whenDoneWaitsForEverythingQueuedBefore()
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("set-aside"));
    QVERIFY(makeTree(tree, 10, 1000));
    QObject context;
    bool treeGoneWhenCalled = false;
    bool called = false;
    {
        HeldQueue held;
        FileWorkQueue::instance()->remove(tree);
        FileWorkQueue::instance()->whenDone(&context, [&] {
            called = true;
            treeGoneWhenCalled = !QFileInfo::exists(tree);
        });
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
    QTRY_VERIFY(called);
    QVERIFY(treeGoneWhenCalled);

    // Nothing queued: at once.
    FileWorkQueue::instance()->waitUntilDone();
    called = false;
    FileWorkQueue::instance()->whenDone(&context, [&] { called = true; });
    QVERIFY(called);
}

// The program returns from main while a removal is still queued: the process must not end
// before the removal has run to its end.
void TestFileWorkQueue::exitWaitsForQueuedWork_data()
{
    QTest::addColumn<bool>("cancellableFirst");
    QTest::newRow("only work to finish") << false;
    // Work the next start finishes anyway is stopped instead of waited for; what comes behind
    // it and must finish still does.
    QTest::newRow("behind work that is stopped at the exit") << true;
}

void TestFileWorkQueue::exitWaitsForQueuedWork()
{
    QFETCH(bool, cancellableFirst);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("staging"));
    QVERIFY(makeTree(tree, 20, 4000));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ExitChild), tree);
    if (cancellableFirst)
        environment.insert(QString::fromLatin1(CancellableChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    ChildProcess::endsWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(tree), "the exit waited for the removal");
    QVERIFY2(!QFileInfo::exists(tree + QStringLiteral(".late")), "cancellable work queued at the exit was begun");
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ExitChild))
        return exitChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestFileWorkQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileworkqueue.moc"
