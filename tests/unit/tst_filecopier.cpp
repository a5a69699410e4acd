/*
 * Runs QtFileCopier on real files, pipes, small volumes and device nodes in a temporary folder and
 * checks the bytes left at the destination, the error codes and the order of signals. The usual
 * path is to prepare source and destination, attach a CopierLog to a fresh copier, call copy() and
 * turn the event loop until done arrives, then compare what the log gathered. The log has to be
 * attached before copy(), or the first state change is lost. Table functions ending in _data feed
 * rows to the test of the same name, and init() gives each row an empty folder. The flush helpers
 * are tested directly on descriptors, and the last test deletes the copier's owner while a copy is
 * running.
 */
#include "transfer/qtfilecopier.h"

#include "failingdestination.h"
#include "platform/filesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using Flags = QtFileCopier::CopyFlags;
// Lets the enum sit in a QVariant, which the "expected" column of failureBeforeCopying_data needs.
Q_DECLARE_METATYPE(QtFileCopier::Error)

namespace {

constexpr Flags CardFlags = QtFileCopier::NonInteractive | QtFileCopier::Force; // what the card page passes
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// Fills a buffer with the low bytes of a 32-bit xorshift sequence. The same size and seed give the
// same bytes on every run, and another seed gives an old image that can be told from the new one.
// The seed must not be 0, because xorshift never leaves that state and all bytes would be 0. The
// size is cast to int, so it has to stay below 2 GiB.
QByteArray pattern(qint64 size, quint32 seed = 2463534242u)
{
    // Leaving the buffer unset is fine because the loop overwrites each byte; with size 0 the loop
    // does not run and the result is empty.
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

// Creates the file or replaces its old content, since WriteOnly alone truncates. The file is
// closed on return, so a copier started next sees all of it. A failed check marks the test as
// failed but returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Returns a marker text when the file can't be opened. With an empty array instead, a missing
// destination would pass as a correct copy of an empty source.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Everything a copier says, in order, and whether any of it came on another thread.
class CopierLog
{
public:
    // One error signal. The tests expect stopped to be true for interactive copies, which can be
    // answered with retry, skip or overwrite, and false for copies run with NonInteractive.
    struct Failure {
        int id;
        QtFileCopier::Error code;
        bool stopped;
    };

    // Remembers the constructing thread and hooks up the four signals. The lambdas write into this
    // object, so it has to live as long as the copier may still emit.
    explicit CopierLog(QtFileCopier* copier)
        : m_thread(QThread::currentThread())
    {
        QObject::connect(copier, &QtFileCopier::dataTransferProgress, copier, [this](int id, qint64 bytes) {
            note();
            progress.append(bytes);
            progressIds.append(id);
        });
        QObject::connect(copier, &QtFileCopier::stateChanged, copier, [this](QtFileCopier::State state) {
            note();
            states.append(state);
        });
        QObject::connect(copier, &QtFileCopier::error, copier, [this](int id, QtFileCopier::Error code, bool stopped) {
            note();
            failures.append({ id, code, stopped });
        });
        // Stores how many progress reports had come when done arrived. A test that waits a little
        // longer and finds progress.size() grown beyond this number knows that a report came after
        // done.
        QObject::connect(copier, &QtFileCopier::done, copier, [this](bool failed) {
            note();
            dones.append(failed);
            progressCountAtDone = progress.size();
        });
    }

    // Runs the event loop until that many done signals have come in total since the log was made,
    // not since this call. Returns false after 60 seconds, so the result has to be checked.
    bool waitForDone(int count = 1) { return QTest::qWaitFor([&] { return dones.size() >= count; }, 60000); }

    QList<qint64> progress;
    QList<int> progressIds;
    QList<QtFileCopier::State> states;
    QList<Failure> failures;
    QList<bool> dones;
    // Stays -1 until the first done; a later done overwrites it.
    int progressCountAtDone = -1;
    bool offThread = false;

private:
    void note() { offThread = offThread || QThread::currentThread() != m_thread; }
    QThread* m_thread;
};

// Lowers this process's file size limit; writes past it fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because SIGXFSZ ends the process by default.
    // The limit holds for the whole process, not just for the copier, so an object of this class
    // should live no longer than the copy it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the constructor in reverse: the old limit returns first, so there is no moment with
    // the low limit and the default signal action together.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

}

// The card copier: what a copy leaves at the destination, the codes it reports, its signals
// and its end when its owner goes away.
class TestFileCopier : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void copiesContentAndPermissions_data();
    void copiesContentAndPermissions();
    void failureBeforeCopying_data();
    void failureBeforeCopying();
    void writeFailureMidCopy_data();
    void writeFailureMidCopy();
    void failedFlushIsAWriteError();
    void flushHelper_data();
    void flushHelper();

    void interactiveCopyWaitsForDecision_data();
    void interactiveCopyWaitsForDecision();
    void interactiveFailureCanBeRetried();
    void queuedCopiesRunInOrder();
    void copyStartedFromErrorHandlerIsARunOfItsOwn();

    void cancelAllRemovesPartialDestination();
    void destroyingMidCopyIsSafe_data();
    void destroyingMidCopyIsSafe();

private:
    // Only builds a name inside the current temporary folder; it creates nothing, and init() must
    // have set m_dir.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row. Assigning the new
// folder destroys the previous one together with its files, so no row sees what an earlier one
// left.
void TestFileCopier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The sizes lie around the 8192-byte block: 8191 is one byte short, 16384 is exactly two blocks,
// and 3 * 8192 + 5 = 24581 leaves a tail of 5. The old image of 50000 bytes under a new one of 100
// would show a missing truncation, as 49900 old bytes would remain at the end.
void TestFileCopier::copiesContentAndPermissions_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("oldSize"); // -1: no old destination

    QTest::newRow("empty source") << qint64(0) << qint64(-1);
    QTest::newRow("one byte short of a block") << qint64(8191) << qint64(-1);
    QTest::newRow("two whole blocks") << qint64(16384) << qint64(-1);
    QTest::newRow("blocks and a tail") << qint64(3 * 8192 + 5) << qint64(-1);
    QTest::newRow("8 MiB") << 8 * MiB << qint64(-1);
    QTest::newRow("longer old image is emptied first") << qint64(100) << qint64(50000);
    QTest::newRow("empty source over old image") << qint64(0) << qint64(20000);
}

void TestFileCopier::copiesContentAndPermissions()
{
    QFETCH(qint64, size);
    QFETCH(qint64, oldSize);
    const QByteArray content = pattern(size);
    writeFile(path("source.img"), content);
    // The owner's execute bit is what makes this set telling: a file newly created through QFile
    // does not have it, so the destination can only match if the copier carried the permissions
    // over.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                             | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QVERIFY(QFile::setPermissions(path("source.img"), permissions));
    if (oldSize >= 0)
        writeFile(path("card.img"), pattern(oldSize, 7));

    QtFileCopier copier;
    QCOMPARE(copier.progressInterval(), 200);
    copier.setProgressInterval(0); // a report after every block
    CopierLog log(&copier);
    const int id = copier.copy(path("source.img"), path("card.img"), CardFlags);
    // No event loop has run since copy(), so this requires the switch to Busy to happen inside the
    // call itself.
    QCOMPARE(copier.state(), QtFileCopier::Busy);
    QVERIFY(log.waitForDone());
    QTest::qWait(20); // nothing may follow done

    QCOMPARE(log.dones, QList<bool>{ false });
    QCOMPARE(log.failures.size(), 0);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(log.states, (QList<QtFileCopier::State>{ QtFileCopier::Busy, QtFileCopier::Idle }));
    QVERIFY(readFile(path("card.img")) == content);
    QCOMPARE(QFileInfo(path("card.img")).permissions(), QFileInfo(path("source.img")).permissions());

    QVERIFY(!log.progress.isEmpty());
    // This holds for the empty source too, which therefore has to report 0 once before done.
    QCOMPARE(log.progress.last(), size);
    QCOMPARE(log.progressCountAtDone, log.progress.size());
    QVERIFY(std::is_sorted(log.progress.cbegin(), log.progress.cend()));
    QVERIFY(std::all_of(log.progressIds.cbegin(), log.progressIds.cend(), [id](int each) { return each == id; }));
    // From 16384 bytes on, the interval of 0 must yield more than the closing report. Smaller
    // sources may get by with a single one.
    if (size >= 2 * 8192)
        QVERIFY2(log.progress.size() > 1, "no progress before the end");
    QVERIFY(!log.offThread);
}

namespace {
// Names the scene that failureBeforeCopying builds. It goes through the data table as an int and
// is cast back, which spares a metatype declaration.
enum class Setup { SourceMissing, SourceIsFolder, DestinationFolderMissing, DestinationIsFolder, SourceUnreadable };
}

void TestFileCopier::failureBeforeCopying_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QtFileCopier::Error>("expected");
    QTest::addColumn<bool>("oldImageKept");

    // The card keeps its old image until the source is open and the copy really starts.
    QTest::newRow("source missing") << int(Setup::SourceMissing) << int(CardFlags) << QtFileCopier::SourceMissing << true;
    // The path exists, so the expected code is a failed open and not a missing source.
    QTest::newRow("source is a folder") << int(Setup::SourceIsFolder) << int(CardFlags) << QtFileCopier::SourceOpenFailed << true;
    // oldImageKept is false here because the destination moves to missing/card.img, which never
    // existed; the old image at card.img is not looked at.
    QTest::newRow("destination folder missing") << int(Setup::DestinationFolderMissing) << int(CardFlags)
                                                << QtFileCopier::DestinationOpenFailed << false;
    // The two folder rows differ only in Force: without it the folder is expected to fail at
    // opening, with it at removal. Their oldImageKept value is not used, since the test handles
    // folders in a branch of its own.
    QTest::newRow("destination is a folder") << int(Setup::DestinationIsFolder) << int(QtFileCopier::NonInteractive)
                                             << QtFileCopier::DestinationOpenFailed << false;
    QTest::newRow("destination is a folder, forced") << int(Setup::DestinationIsFolder) << int(CardFlags)
                                                     << QtFileCopier::DestinationRemoveFailed << false;
    // Opened and emptied, then the first read fails: the emptied image must go too.
    QTest::newRow("source read fails") << int(Setup::SourceUnreadable) << int(CardFlags) << QtFileCopier::SourceReadFailed
                                       << false;
}

// Starts each row with an old image of 30000 bytes at the destination, changes the scene for the
// chosen setup, and expects one error, one done(true), no progress and the right remains at the
// destination.
void TestFileCopier::failureBeforeCopying()
{
    QFETCH(int, setup);
    QFETCH(int, flags);
    QFETCH(QtFileCopier::Error, expected);
    QFETCH(bool, oldImageKept);

    QString source = path("source.img");
    QString destination = path("card.img");
    const QByteArray oldImage = pattern(30000, 9);
    writeFile(destination, oldImage);
    switch (Setup(setup)) {
    // Nothing to do: source.img has not been written, and the folder is new for each row.
    case Setup::SourceMissing:
        break;
    case Setup::SourceIsFolder:
        QVERIFY(QDir().mkpath(source));
        break;
    case Setup::DestinationFolderMissing:
        writeFile(source, pattern(1000));
        destination = path("missing/card.img");
        break;
    case Setup::DestinationIsFolder:
        writeFile(source, pattern(1000));
        // The old image has to go first, as mkpath can't create a folder where a file has the
        // name. The subfolder keeps the destination from being empty and is checked again after
        // the copy.
        QVERIFY(QFile::remove(destination));
        QVERIFY(QDir().mkpath(destination + "/garmin"));
        break;
    case Setup::SourceUnreadable:
        // Opens, but reading at offset 0 of the process's own memory fails (nothing is mapped there).
        source = QStringLiteral("/proc/self/mem");
        break;
    }

    QtFileCopier copier;
    CopierLog log(&copier);
    const int id = copier.copy(source, destination, Flags(flags));
    QVERIFY(log.waitForDone());

    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].id, id);
    QCOMPARE(log.failures[0].code, expected);
    QCOMPARE(log.failures[0].stopped, false);
    QCOMPARE(log.dones, QList<bool>{ true });
    QCOMPARE(copier.state(), QtFileCopier::Idle);
    QVERIFY(log.progress.isEmpty());
    // Tested first because both folder rows carry oldImageKept = false and would otherwise end in
    // the last branch, which demands that the destination be gone.
    if (Setup(setup) == Setup::DestinationIsFolder)
        QVERIFY(QFileInfo(destination + "/garmin").isDir()); // a folder is never cleared away
    else if (oldImageKept)
        QVERIFY(readFile(destination) == oldImage);
    else
        QVERIFY(!QFileInfo::exists(destination));
}

namespace {
enum class Target { ClosingPipe, FileSizeLimit, FullVolume, FullDevice };
}

void TestFileCopier::writeFailureMidCopy_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("reader goes away after 64 KiB") << int(Target::ClosingPipe);
    QTest::newRow("file size limit of 256 KiB") << int(Target::FileSizeLimit);
    QTest::newRow("volume of 64 KiB runs full") << int(Target::FullVolume);
    QTest::newRow("device that is always full") << int(Target::FullDevice);
}

// Lets a copy fail while writing in four ways that must look alike from outside: one
// DestinationWriteFailed, one done(true) and no partial image. Only the device node has to
// survive.
void TestFileCopier::writeFailureMidCopy()
{
    QFETCH(int, target);
    // 1 MiB is well past each limit used below (64 KiB, 256 KiB and 64 KiB), so the copy can't
    // finish before it hits one.
    const qint64 size = 1 * MiB;
    writeFile(path("source.img"), pattern(size));
    QString destination = path("card.img");
    writeFile(destination, pattern(20000, 3)); // an old image, emptied as the copy opens it

    // Declared outside the switch so that they last through the copy; the copier is declared later
    // and is therefore destroyed before them. At most one is set per row, and the checks at the
    // end use the null pointers to tell the rows apart.
    std::unique_ptr<FailingDestination> pipe;
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<SmallVolume> volume;
    switch (Target(target)) {
    case Target::ClosingPipe:
        pipe = std::make_unique<FailingDestination>(destination, 64 * KiB);
        QVERIFY2(pipe->isValid(), qPrintable(pipe->errorString()));
        break;
    case Target::FullVolume:
        volume = std::make_unique<SmallVolume>(path("card"), 64 * KiB);
        if (!volume->isMounted())
            QSKIP(qPrintable("no tmpfs: " + volume->errorString()));
        destination = path("card/card.img");
        break;
    case Target::FullDevice:
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        destination = QStringLiteral("/dev/full");
        break;
    case Target::FileSizeLimit:
        break;
    }

    QtFileCopier copier;
    CopierLog log(&copier);
    // Set only now because the limit also binds this test: the 1 MiB source written above would
    // itself break off at 256 KiB.
    if (Target(target) == Target::FileSizeLimit) {
        limit = std::make_unique<FileSizeLimit>(256 * KiB);
        QVERIFY(limit->isActive());
    }
    copier.copy(path("source.img"), destination, CardFlags);
    QVERIFY(log.waitForDone());
    // Puts the normal limit back before the checks, so that nothing after the copy runs under it.
    // On the other rows the pointer is null and this does nothing.
    limit.reset();

    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].code, QtFileCopier::DestinationWriteFailed);
    QCOMPARE(log.failures[0].stopped, false);
    QCOMPARE(log.dones, QList<bool>{ true });
    if (Target(target) == Target::FullDevice) {
        QVERIFY(QFileInfo::exists(destination)); // a device node is never deleted
    } else {
        QVERIFY2(!QFileInfo::exists(destination), "a partly written image was left behind");
        // exists() follows links and is false for a link whose target is gone, so a leftover link
        // needs its own check.
        QVERIFY(!QFileInfo(destination).isSymLink());
    }
    if (pipe) // it failed partway, not at the start
        QVERIFY2(pipe->bytesAccepted() >= 64 * KiB && pipe->bytesAccepted() < size,
                 qPrintable(QString::number(pipe->bytesAccepted())));
    // Looks at the folder and not just at the image's name, so a visible file left under another
    // name would show up as well.
    if (volume)
        QVERIFY(QDir(volume->path()).isEmpty());
}

void TestFileCopier::failedFlushIsAWriteError()
{
    // Every byte is written, but the destination cannot be flushed to a device: a copy that
    // reported success here could leave a truncated image on a card pulled at once.
    writeFile(path("source.img"), pattern(64 * KiB));
    // Takes up to 1 MiB while the source has 64 KiB, so no write can reach the limit and the
    // failure has to come after the last byte.
    FailingDestination destination(path("card.img"), 1 * MiB);
    QVERIFY2(destination.isValid(), qPrintable(destination.errorString()));

    QtFileCopier copier;
    CopierLog log(&copier);
    copier.copy(path("source.img"), destination.path(), CardFlags);
    QVERIFY(log.waitForDone());

    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].code, QtFileCopier::DestinationWriteFailed);
    QCOMPARE(log.dones, QList<bool>{ true });
    // Confirms that all 65536 bytes were taken, which rules out an ordinary write failure as the
    // cause.
    QCOMPARE(destination.bytesAccepted(), 64 * KiB);
    QVERIFY(!QFileInfo::exists(destination.path()));
}

void TestFileCopier::flushHelper_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("flushes");
    QTest::addColumn<bool>("device");
    QTest::newRow("regular file") << "file" << true << false;
    QTest::newRow("pipe") << "pipe" << false << false;
    QTest::newRow("invalid descriptor") << "invalid" << false << false;
    QTest::newRow("device node") << "device" << false << true; // devices take no flush
}

// Calls the two platform helpers on a descriptor of each kind. For "invalid" no branch applies and
// fd stays -1, which the helpers must answer with false and not with a crash.
void TestFileCopier::flushHelper()
{
    QFETCH(QString, kind);
    QFETCH(bool, flushes);
    QFETCH(bool, device);
    int fd = -1;
    int pipeEnds[2] = { -1, -1 };
    if (kind == "file") {
        fd = ::open(QFile::encodeName(path("plain")).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "data", 4), ssize_t(4));
    } else if (kind == "pipe") {
        QCOMPARE(::pipe(pipeEnds), 0);
        fd = pipeEnds[1];
    } else if (kind == "device") {
        fd = ::open("/dev/null", O_WRONLY);
        QVERIFY(fd >= 0);
    }

    std::string reason;
    QCOMPARE(platform::flushToDevice(fd, &reason), flushes);
    // The reason must be filled exactly when the flush fails: empty is true on the regular file
    // row and false on the other three.
    QCOMPARE(reason.empty(), flushes);
    QCOMPARE(platform::isDevice(fd), device);
    // fd is the pipe's write end and is closed below, so only the read end needs closing here.
    if (kind == "pipe")
        ::close(pipeEnds[0]);
    if (fd >= 0)
        ::close(fd);
}

void TestFileCopier::interactiveCopyWaitsForDecision_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("overwritten");
    using S = QtFileCopier::State;
    QTest::addColumn<QList<S>>("states");

    // An answer that goes on with the copy leads back through Busy. Skipping the only copy goes
    // from waiting straight to Idle.
    const QList<S> asked { S::Busy, S::WaitingForDecision, S::Busy, S::Idle };
    QTest::newRow("overwriteAll") << "overwriteAll" << true << asked;
    QTest::newRow("overwrite") << "overwrite" << true << asked;
    QTest::newRow("skip") << "skip" << false << QList<S>{ S::Busy, S::WaitingForDecision, S::Idle };
    // The card page answers as soon as the error arrives, before the copier has said it waits.
    QTest::newRow("overwriteAll from the error handler") << "fromError" << true << QList<S>{ S::Busy, S::Idle };
}

// Starts a copy onto an existing image without flags, so the copier has to ask. The answer comes
// either once it waits or from inside the error signal, and the final content shows whether it was
// obeyed.
void TestFileCopier::interactiveCopyWaitsForDecision()
{
    QFETCH(QString, answer);
    QFETCH(bool, overwritten);
    QFETCH(QList<QtFileCopier::State>, states);
    const QByteArray content = pattern(40000);
    const QByteArray oldImage = pattern(30000, 5);
    writeFile(path("source.img"), content);
    writeFile(path("card.img"), oldImage);

    QtFileCopier copier;
    CopierLog log(&copier);
    // Connected after the log, and Qt calls slots in the order of connection, so the failure is
    // recorded before overwriteAll() runs.
    if (answer == "fromError")
        connect(&copier, &QtFileCopier::error, &copier, [&copier] { copier.overwriteAll(); });
    const int id = copier.copy(path("source.img"), path("card.img"));
    if (answer != "fromError") {
        QTRY_COMPARE(copier.state(), QtFileCopier::WaitingForDecision);
        QVERIFY(readFile(path("card.img")) == oldImage); // untouched while it asks
        // Calls the copier's method by its name, so the row's text must match an invokable method
        // exactly.
        QMetaObject::invokeMethod(&copier, answer.toLatin1().constData());
    }
    QVERIFY(log.waitForDone());

    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].id, id);
    QCOMPARE(log.failures[0].code, QtFileCopier::DestinationExists);
    QCOMPARE(log.failures[0].stopped, true);
    QCOMPARE(log.states, states);
    // The argument of done means "failed", hence the negation: a skipped copy ends with true
    // although the user chose it.
    QCOMPARE(log.dones, QList<bool>{ !overwritten });
    QVERIFY(readFile(path("card.img")) == (overwritten ? content : oldImage));
}

// Starts without a source file, creates it while the copier waits, and then retries. The retry
// must look for the source again and not repeat the earlier result. No card.img exists, so no
// question about overwriting comes up.
void TestFileCopier::interactiveFailureCanBeRetried()
{
    QtFileCopier copier;
    CopierLog log(&copier);
    copier.copy(path("source.img"), path("card.img"));
    QTRY_COMPARE(copier.state(), QtFileCopier::WaitingForDecision);
    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].code, QtFileCopier::SourceMissing);
    QCOMPARE(log.failures[0].stopped, true);

    const QByteArray content = pattern(10000);
    writeFile(path("source.img"), content);
    copier.retry();
    QVERIFY(log.waitForDone());
    QCOMPARE(log.dones, QList<bool>{ false });
    QVERIFY(readFile(path("card.img")) == content);
}

void TestFileCopier::queuedCopiesRunInOrder()
{
    QList<QByteArray> contents;
    for (int i = 0; i < 3; ++i) {
        // Lengths of 100000, 100001 and 100002 bytes and seeds 1 to 3 make the three contents
        // differ, so swapped destinations would be noticed. The + 1 also keeps the seed from being
        // 0.
        contents.append(pattern(100000 + i, quint32(i + 1)));
        writeFile(path(QStringLiteral("source%1.img").arg(i)), contents.last());
    }
    QtFileCopier copier;
    CopierLog log(&copier);
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(copier.copy(path(QStringLiteral("source%1.img").arg(i)), path(QStringLiteral("card%1.img").arg(i)), CardFlags));
    QVERIFY(log.waitForDone());
    // Gives a surplus done or state change time to arrive before the log is compared.
    QTest::qWait(20);

    QCOMPARE(log.dones, QList<bool>{ false }); // one run, one done
    QCOMPARE(log.states, (QList<QtFileCopier::State>{ QtFileCopier::Busy, QtFileCopier::Idle }));
    QVERIFY(ids[0] != ids[1] && ids[1] != ids[2]);
    // Sorted ids mean that reports of different copies did not mix and that later copies got
    // higher ids.
    QVERIFY(std::is_sorted(log.progressIds.cbegin(), log.progressIds.cend()));
    QCOMPARE(log.progressIds.last(), ids[2]);
    for (int i = 0; i < 3; ++i)
        QVERIFY(readFile(path(QStringLiteral("card%1.img").arg(i))) == contents[i]);
}

void TestFileCopier::copyStartedFromErrorHandlerIsARunOfItsOwn()
{
    // The card page asks "try again?" inside the error signal and copies again from there;
    // the second copy's success must come as a done(false) of its own.
    const QByteArray content = pattern(200 * KiB);
    writeFile(path("source.img"), content);
    // Breaks off at 64 KiB of the 200 KiB source. The failed run is expected to clear this
    // destination away, so the second copy can write an ordinary file under the same name.
    FailingDestination failing(path("card.img"), 64 * KiB);
    QVERIFY(failing.isValid());

    QtFileCopier copier;
    CopierLog log(&copier);
    connect(&copier, &QtFileCopier::error, &copier, [&] { copier.copy(path("source.img"), path("card.img"), CardFlags); });
    copier.copy(path("source.img"), path("card.img"), CardFlags);
    // Waits for two done signals, as the first belongs to the failed run. The handler would also
    // start a copy on a second error, which the check for a single failure below rules out.
    QVERIFY(log.waitForDone(2));

    QCOMPARE(log.dones, (QList<bool>{ true, false }));
    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].code, QtFileCopier::DestinationWriteFailed);
    QVERIFY(readFile(path("card.img")) == content);
}

// At 2 MiB per second the 8 MiB take about 4 seconds, which leaves time to cancel after the first
// report. The 1024 MiB limit is out of reach, so the cancel alone ends the copy.
void TestFileCopier::cancelAllRemovesPartialDestination()
{
    writeFile(path("source.img"), pattern(8 * MiB));
    FailingDestination slowCard(path("card.img"), 1024 * MiB, 2 * MiB); // 4 s for the whole copy
    QVERIFY(slowCard.isValid());

    QtFileCopier copier;
    copier.setProgressInterval(20);
    CopierLog log(&copier);
    const int id = copier.copy(path("source.img"), slowCard.path(), CardFlags);
    QTRY_VERIFY(!log.progress.isEmpty());
    copier.cancelAll();
    QVERIFY(log.waitForDone());

    QCOMPARE(log.failures.size(), 1);
    QCOMPARE(log.failures[0].id, id);
    QCOMPARE(log.failures[0].code, QtFileCopier::Cancelled);
    QCOMPARE(log.dones, QList<bool>{ true });
    // Fewer than 8 MiB accepted shows that the copy really stopped early and was not merely
    // reported as cancelled.
    QVERIFY(slowCard.bytesAccepted() < 8 * MiB);
    QVERIFY(!QFileInfo::exists(slowCard.path()));
}

namespace {

// Stands for the card page: owns the copier and touches its own state from the copier's
// signals, so a signal delivered after its death is a use after free that ASan reports.
class CopierOwner : public QObject
{
public:
    // The copier is a child of this object, so deleting the owner deletes it too. The interval of
    // 0 produces many signals and so many chances for one to come too late.
    CopierOwner()
        : m_copier(new QtFileCopier(this))
    {
        m_copier->setProgressInterval(0);
        const auto count = [this] { ++m_signals; };
        connect(m_copier, &QtFileCopier::dataTransferProgress, this, count);
        connect(m_copier, &QtFileCopier::error, this, count);
        connect(m_copier, &QtFileCopier::done, this, count);
        connect(m_copier, &QtFileCopier::stateChanged, this, count);
    }

    QtFileCopier* copier() const { return m_copier; }

private:
    QtFileCopier* m_copier;
    int m_signals = 0;
};

}

void TestFileCopier::destroyingMidCopyIsSafe_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("slow card, owner deleted from a progress signal") << "slowCardFromProgress";
    QTest::newRow("local disk, owner deleted from outside") << "localDiskFromOutside";
    QTest::newRow("owner deleted from the error signal") << "fromError";
}

// Deletes the owner from a progress signal, from an error signal or from plain test code, and then
// expects the copier gone, no done signal and no partial destination.
void TestFileCopier::destroyingMidCopyIsSafe()
{
    QFETCH(QString, how);
    const QString destination = path("card.img");
    std::unique_ptr<FailingDestination> card;
    if (how == "localDiskFromOutside") {
        // Sparse: quick to make, still hundreds of megabytes to write.
        QFile source(path("source.img"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        QVERIFY(source.resize(512 * MiB));
    } else {
        // The "fromError" card fails after 64 KiB. The slow one takes 4 MiB per second, so 8 MiB
        // last about 2 seconds and the owner goes long before the end.
        writeFile(path("source.img"), pattern(8 * MiB));
        card = how == "fromError" ? std::make_unique<FailingDestination>(destination, 64 * KiB)
                                  : std::make_unique<FailingDestination>(destination, 1024 * MiB, 4 * MiB);
        QVERIFY(card->isValid());
    }

    // QPointer turns null when its object dies, so the test can see a deletion that happened
    // inside a signal handler without keeping a dangling pointer.
    QPointer<CopierOwner> owner = new CopierOwner;
    QPointer<QtFileCopier> copier = owner->copier();
    bool progressed = false;
    // Here the copier dies while it is still emitting, so once the signal returns its code must
    // not touch its own members any more.
    if (how == "slowCardFromProgress")
        connect(copier, &QtFileCopier::dataTransferProgress, owner, [&] { delete owner; });
    else if (how == "fromError")
        connect(copier, &QtFileCopier::error, owner, [&] { delete owner; });
    else
        connect(copier, &QtFileCopier::dataTransferProgress, owner, [&] { progressed = true; });
    // QFAIL leaves only the lambda but still marks the test as failed. With the owner as context,
    // the connection ends when the owner dies.
    connect(copier, &QtFileCopier::done, owner, [] { QFAIL("the copy ended before its owner went"); });

    copier->copy(path("source.img"), destination, CardFlags);
    if (how == "localDiskFromOutside") {
        // Waiting for a first report makes sure that the deletion hits a copy already under way.
        QTRY_VERIFY(progressed);
        delete owner;
    }
    QTRY_VERIFY(owner.isNull());
    QVERIFY(copier.isNull());
    QTest::qWait(100); // anything still queued for the dead would land now
    QVERIFY(!QFileInfo::exists(destination));
    // Shows that the slow copy was cut short. The "fromError" card stops at its own limit anyway,
    // and the local disk row has no card to ask.
    if (card && how != "fromError")
        QVERIFY(card->bytesAccepted() < 8 * MiB);
}

// Provides an application object with an event loop, which the signals and waits above rely on,
// but no GUI.
QTEST_GUILESS_MAIN(TestFileCopier)
#include "tst_filecopier.moc"
