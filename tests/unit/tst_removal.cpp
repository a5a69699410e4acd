#include "bindmount.h"
#include "failingdestination.h"
#include "platform/removal.h"
#include "platform/removetree.h"
#include "protectedfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The removal runs with the rights of an ordinary user while the object lives: as root every
// permission is granted anyway, so only an ordinary user shows what the removal has to fix.
class AsOrdinaryUser
{
public:
    explicit AsOrdinaryUser(const QString& sandbox)
    {
        if (::geteuid() != 0)
            return;  // one already
        handOver(sandbox);
        m_switched = ::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (m_switched) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    bool isOrdinary() const { return ::geteuid() != 0; }

private:
    static void handOver(const QString& folder)
    {
        (void)::lchown(QFile::encodeName(folder).constData(), Nobody, Nobody);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            (void)::lchown(QFile::encodeName(it.next()).constData(), Nobody, Nobody);
    }

    bool m_switched = false;
};

}

// The one removal of the program, on real files: what it removes, and above all what it must
// leave alone, whatever links and mounts the tree holds.
class TestRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void removes_data();
    void removes();
    void stopsBetweenEntries_data();
    void stopsBetweenEntries();
    void refusesPathsThatNameSomethingElse_data();
    void refusesPathsThatNameSomethingElse();
    void empties_data();
    void empties();

private:
    QString at(const QString& relative) const { return m_sandbox->path() + QLatin1Char('/') + relative; }
    // Builds the layout of a row; false (with a skip or a failure reported) when it cannot.
    bool build(const QStringList& layout);

    std::unique_ptr<QTemporaryDir> m_sandbox;
    std::vector<std::unique_ptr<BindMount>> m_binds;
    std::vector<std::unique_ptr<SmallVolume>> m_volumes;
    std::vector<std::unique_ptr<ProtectedFile>> m_protected;
    QString m_skipReason;
};

// Every case with one thread, and with several side by side: the same rules either way.
void TestRemoval::initTestCase_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("8 threads") << 8;
}

void TestRemoval::init()
{
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->isValid());
    m_skipReason.clear();
}

void TestRemoval::cleanup()
{
    // Mounts go first, so that removing the sandbox never reaches into what they show.
    m_binds.clear();
    m_volumes.clear();
    m_protected.clear();
    if (::geteuid() != 0) {
        // Folders an ordinary user left without permissions would stop the sandbox's removal.
        QDirIterator it(m_sandbox->path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ::chmod(QFile::encodeName(it.next()).constData(), 0700);
    }
    m_sandbox.reset();
}

// One step a line, paths relative to the sandbox:
//   file P | dir P | link P TARGET (to the sandbox's TARGET, which need not exist)
//   bind P SOURCE (SOURCE mounted on P) | volume P (a small tmpfs on P)
//   readonly P (a file: r--r--r--) | locked P (a folder: r-x) | sealed P (a folder: ---)
//   immutable P (a file nobody can delete)
bool TestRemoval::build(const QStringList& layout)
{
    for (const QString& step : layout) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString& what = words.at(0);
        const QString path = at(words.at(1));
        const QByteArray native = QFile::encodeName(path);
        bool done = true;
        if (what == QLatin1String("file")) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            done = file.open(QIODevice::WriteOnly) && file.write("data") == 4;
        } else if (what == QLatin1String("dir")) {
            done = QDir().mkpath(path);
        } else if (what == QLatin1String("link")) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            done = QFile::link(at(words.at(2)), path);
        } else if (what == QLatin1String("bind")) {
            m_binds.push_back(std::make_unique<BindMount>(at(words.at(2)), path));
            if (!m_binds.back()->isMounted()) {
                m_skipReason = QStringLiteral("cannot bind-mount a folder here (%1); the row needs root with the right to mount")
                                   .arg(m_binds.back()->errorString());
                return false;
            }
        } else if (what == QLatin1String("volume")) {
            m_volumes.push_back(std::make_unique<SmallVolume>(path, 1024 * 1024));
            if (!m_volumes.back()->isMounted()) {
                m_skipReason = QStringLiteral("cannot mount a tmpfs here (%1); the row needs root with the right to mount")
                                   .arg(m_volumes.back()->errorString());
                return false;
            }
        } else if (what == QLatin1String("readonly")) {
            done = ::chmod(native.constData(), 0444) == 0;
        } else if (what == QLatin1String("locked")) {
            done = ::chmod(native.constData(), 0555) == 0;
        } else if (what == QLatin1String("sealed")) {
            done = ::chmod(native.constData(), 0) == 0;
        } else if (what == QLatin1String("immutable")) {
            m_protected.push_back(std::make_unique<ProtectedFile>(path));
            if (!m_protected.back()->isProtected()) {
                m_skipReason = QStringLiteral("no way to make a file undeletable here (needs the right to set the immutable flag)");
                return false;
            }
        } else {
            done = false;
        }
        if (!done) {
            qWarning("layout step failed: %s", qPrintable(step));
            return false;
        }
    }
    return true;
}

void TestRemoval::removes_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("top");         // what is removed
    QTest::addColumn<bool>("ordinaryUser");   // removed with an ordinary user's rights
    QTest::addColumn<bool>("removed");        // the result
    QTest::addColumn<QStringList>("kept");    // what must be there afterwards
    QTest::addColumn<QStringList>("gone");    // what must not, besides the top when removed
    QTest::addColumn<QString>("reason");      // part of the error text when not removed

    const QStringList target { "file outside/target/keep.txt", "file outside/target/deeper/keep.txt" };
    const QStringList targetKept { "outside/target/keep.txt", "outside/target/deeper/keep.txt" };

    QTest::newRow("nested folders and files")
        << QStringList { "file tree/a.txt", "file tree/.hidden", "file tree/sub/b.txt", "file tree/sub/deeper/c.txt",
                         "dir tree/sub/empty" }
        << "tree" << false << true << QStringList() << QStringList() << "";
    QTest::newRow("nothing there") << QStringList { "dir tree" } << "tree/missing" << false << true
                                   << QStringList { "tree" } << QStringList() << "";
    QTest::newRow("a file at the top") << QStringList { "file tree.txt" } << "tree.txt" << false << true
                                       << QStringList() << QStringList() << "";

    QTest::newRow("a link to a folder outside")
        << target + QStringList { "file tree/a.txt", "link tree/into outside/target" }
        << "tree" << false << true << targetKept << QStringList() << "";
    QTest::newRow("a link at the top") << target + QStringList { "link tree outside/target" } << "tree" << false << true
                                       << targetKept << QStringList() << "";
    // The slash would make the system look through the link.
    QTest::newRow("a link at the top, named with a trailing slash")
        << target + QStringList { "link tree outside/target" } << "tree/" << false << true << targetKept
        << QStringList() << "";
    QTest::newRow("a dangling link") << QStringList { "file tree/a.txt", "link tree/dangling outside/nowhere" }
                                     << "tree" << false << true << QStringList() << QStringList() << "";
    QTest::newRow("links deep inside, to a folder, a file and the tree itself")
        << target + QStringList { "file outside/file.txt", "link tree/a/b/into outside/target",
                                  "link tree/a/b/c/file outside/file.txt", "link tree/a/loop tree" }
        << "tree" << false << true << targetKept + QStringList { "outside/file.txt" } << QStringList() << "";

    // What an ordinary user may fix in folders of his own.
    QTest::newRow("read-only files")
        << QStringList { "file tree/ro.txt", "readonly tree/ro.txt", "file tree/sub/ro.txt", "readonly tree/sub/ro.txt" }
        << "tree" << true << true << QStringList() << QStringList() << "";
    QTest::newRow("folders without write or search permission")
        << QStringList { "file tree/locked/a.txt", "locked tree/locked", "file tree/sealed/deep/b.txt",
                         "sealed tree/sealed/deep", "sealed tree/sealed", "file tree/c.txt", "locked tree" }
        << "tree" << true << true << QStringList() << QStringList() << "";

    QTest::newRow("a file nobody may delete: the rest goes")
        << QStringList { "file tree/a.txt", "file tree/sub/b.txt", "immutable tree/sub/inuse.img", "file tree/z/c.txt" }
        << "tree" << false << false << QStringList { "tree/sub/inuse.img" }
        << QStringList { "tree/a.txt", "tree/sub/b.txt", "tree/z" } << "inuse.img";

    // A bind mount of a folder of the same disk: same device, and yet not the tree's.
    const QStringList shared { "file outside/shared/keep.txt", "file outside/shared/deeper/keep.txt" };
    QTest::newRow("a folder mounted inside")
        << shared + QStringList { "file tree/a.txt", "dir tree/sub/mounted", "bind tree/sub/mounted outside/shared",
                                  "file tree/sub/b.txt" }
        << "tree" << false << false
        << QStringList { "outside/shared/keep.txt", "outside/shared/deeper/keep.txt", "tree/sub/mounted/keep.txt",
                         "tree/sub/mounted/deeper/keep.txt" }
        << QStringList { "tree/a.txt", "tree/sub/b.txt" } << "mounted";
    QTest::newRow("a folder mounted at the top")
        << shared + QStringList { "dir tree", "bind tree outside/shared" } << "tree" << false << false
        << QStringList { "outside/shared/keep.txt", "outside/shared/deeper/keep.txt", "tree/keep.txt" }
        << QStringList() << "mount point";
    QTest::newRow("another file system inside")
        << QStringList { "file tree/a.txt", "volume tree/volume", "file tree/volume/keep.txt" } << "tree" << false
        << false << QStringList { "tree/volume/keep.txt" } << QStringList { "tree/a.txt" } << "volume";
}

void TestRemoval::removes()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, top);
    QFETCH(bool, ordinaryUser);
    QFETCH(bool, removed);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);
    QFETCH(QString, reason);
    QFETCH_GLOBAL(int, threads);

    if (!build(layout)) {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFAIL("the layout could not be built");
    }

    QString error;
    bool result = false;
    {
        std::unique_ptr<AsOrdinaryUser> user;
        if (ordinaryUser) {
            user = std::make_unique<AsOrdinaryUser>(m_sandbox->path());
            QVERIFY2(user->isOrdinary(), "cannot take an ordinary user's rights");
        }
        platform::RemovalOptions options;
        options.threads = threads;
        result = platform::removeTree(at(top), options, &error);
    }

    QCOMPARE(result, removed);
    if (removed) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(!exists(at(top)), qPrintable(top));
    } else {
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
    for (const QString& path : kept)
        QVERIFY2(exists(at(path)), qPrintable(path + QLatin1String(" is gone")));
    for (const QString& path : gone)
        QVERIFY2(!exists(at(path)), qPrintable(path + QLatin1String(" is still there")));
}

void TestRemoval::stopsBetweenEntries_data()
{
    QTest::addColumn<int>("entriesBeforeStop");
    QTest::newRow("at once") << 0;
    QTest::newRow("midway") << 300;
}

// Asked to stop, the removal ends between two entries: what is left is still a tree (every
// file left in a folder still there), nothing outside it is touched, and a later removal takes
// the rest.
void TestRemoval::stopsBetweenEntries()
{
    QFETCH_GLOBAL(int, threads);
    QFETCH(int, entriesBeforeStop);
    QStringList layout { "file outside/keep.txt", "link tree/into outside" };
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 30; ++file)
            layout << QStringLiteral("file tree/map/tiles/%1/tile%2.img").arg(folder).arg(file);
    }
    QVERIFY(build(layout));

    std::atomic<int> asked { 0 };
    platform::RemovalOptions options;
    options.threads = threads;
    options.stopRequested = [&] { return asked++ >= entriesBeforeStop; };
    QString error;
    QVERIFY(!platform::removeTree(at(QStringLiteral("tree")), options, &error));
    QVERIFY2(error.contains(QLatin1String("stopped")), qPrintable(error));
    QVERIFY(exists(at(QStringLiteral("tree"))));
    QVERIFY(exists(at(QStringLiteral("outside/keep.txt"))));
    if (entriesBeforeStop > 0) {
        int left = 0;
        QDirIterator it(at(QStringLiteral("tree")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++left;
        }
        QVERIFY2(left > 0 && left < 600, qPrintable(QString::number(left)));
    }

    options.stopRequested = nullptr;
    QVERIFY2(platform::removeTree(at(QStringLiteral("tree")), options, &error), qPrintable(error));
    QVERIFY(!exists(at(QStringLiteral("tree"))));
    QVERIFY(exists(at(QStringLiteral("outside/keep.txt"))));
}

void TestRemoval::empties_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<bool>("removeUnlessMountPoint");  // else the folder is emptied and stays
    QTest::addColumn<bool>("emptied");                 // the result
    QTest::addColumn<bool>("topStays");
    QTest::addColumn<QStringList>("kept");             // besides the top when it stays
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QString>("reason");               // part of the error text when not emptied

    const QStringList contents { "file tree/map_file.zip", "file tree/Norvanta Topo East/Info.xml",
                                 "file tree/Norvanta Topo East/deep/tile.img" };
    const QStringList contentsGone { "tree/map_file.zip", "tree/Norvanta Topo East" };
    const QStringList target { "file outside/target/keep.txt" };
    for (const bool removeUnlessMountPoint : { false, true }) {
        const char* how = removeUnlessMountPoint ? "removed unless a mount point" : "emptied";
        QTest::addRow("a plain folder, %s", how)
            << contents << removeUnlessMountPoint << true << !removeUnlessMountPoint << QStringList() << contentsGone
            << "";
        QTest::addRow("nothing there, %s", how) << QStringList { "dir outside" } << removeUnlessMountPoint << true
                                                << false << QStringList() << QStringList() << "";
        QTest::addRow("a link at the top, %s", how)
            << target + QStringList { "link tree outside/target" } << removeUnlessMountPoint << true << false
            << QStringList { "outside/target/keep.txt" } << QStringList() << "";
        // A file system of its own for the folder: what is on it goes, the mount point stays.
        QTest::addRow("a file system of its own at the top, %s", how)
            << QStringList { "volume tree" } + contents << removeUnlessMountPoint << true << true << QStringList()
            << contentsGone << "";
        QTest::addRow("a folder mounted at the top, %s", how)
            << QStringList { "dir outside/shared", "bind tree outside/shared" } + contents << removeUnlessMountPoint
            << true << true << QStringList() << contentsGone + QStringList { "outside/shared/map_file.zip" } << "";
        // ... but not what is mounted further below it.
        QTest::addRow("a file system at the top, another inside it, %s", how)
            << QStringList { "volume tree" } + contents
                   + QStringList { "volume tree/inner", "file tree/inner/keep.txt" }
            << removeUnlessMountPoint << false << true << QStringList { "tree/inner/keep.txt" } << contentsGone
            << "inner";
        QTest::addRow("a folder mounted inside a plain one, %s", how)
            << QStringList { "file outside/shared/keep.txt", "dir tree/mounted", "bind tree/mounted outside/shared" }
                   + contents
            << removeUnlessMountPoint << false << true
            << QStringList { "outside/shared/keep.txt", "tree/mounted/keep.txt" } << contentsGone << "mounted";
    }
}

// Clearing a folder the user may have given a file system of its own (the staging folder): what
// is on the folder's own file system goes, even when the folder is a mount point; nothing below
// on another one does.
void TestRemoval::empties()
{
    QFETCH(QStringList, layout);
    QFETCH(bool, removeUnlessMountPoint);
    QFETCH(bool, emptied);
    QFETCH(bool, topStays);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);
    QFETCH(QString, reason);

    if (!build(layout)) {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFAIL("the layout could not be built");
    }
    QString error;
    const bool result = removeUnlessMountPoint ? platform::removeTreeOrEmptyMountPoint(at(QStringLiteral("tree")), &error)
                                               : platform::clearFolder(at(QStringLiteral("tree")), &error);
    QCOMPARE(result, emptied);
    if (emptied)
        QVERIFY2(error.isEmpty(), qPrintable(error));
    else
        QVERIFY2(error.contains(reason), qPrintable(error));
    const QFileInfo top(at(QStringLiteral("tree")));
    QCOMPARE(top.isDir() && !top.isSymLink(), topStays);
    if (topStays && emptied)
        QVERIFY(QDir(top.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    for (const QString& path : kept)
        QVERIFY2(exists(at(path)), qPrintable(path + QLatin1String(" is gone")));
    for (const QString& path : gone)
        QVERIFY2(!exists(at(path)), qPrintable(path + QLatin1String(" is still there")));
}

void TestRemoval::refusesPathsThatNameSomethingElse_data()
{
    QTest::addColumn<QByteArray>("suffix");  // appended to the sandbox's path
    QTest::addColumn<QString>("reason");
    // The toolkit takes an empty path for the current folder.
    QTest::newRow("empty") << QByteArray() << "no path";
    // Read up to the NUL, the path would name the tree.
    QTest::newRow("a NUL inside") << QByteArray("/tree\0/x", 8) << "NUL";
}

void TestRemoval::refusesPathsThatNameSomethingElse()
{
    QFETCH(QByteArray, suffix);
    QFETCH(QString, reason);
    QVERIFY(build({ "file tree/a.txt", "file tree/x/b.txt" }));
    const QByteArray path = suffix.isEmpty() ? QByteArray() : QFile::encodeName(m_sandbox->path()) + suffix;

    // From inside the tree, so that a removal that took the path for the current folder would
    // show here, not take the folder the test runs in.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(at(QStringLiteral("tree"))));
    std::string error;
    const bool removed = platform::removeTree(std::string(path.constData(), size_t(path.size())), &error);
    QString qtError;
    const bool removedByQtForm = platform::removeTree(QFile::decodeName(path), &qtError);
    QDir::setCurrent(before);

    QVERIFY(!removed);
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    QVERIFY(!removedByQtForm);
    QVERIFY2(qtError.contains(reason), qPrintable(qtError));
    QVERIFY(exists(at(QStringLiteral("tree/a.txt"))));
    QVERIFY(exists(at(QStringLiteral("tree/x/b.txt"))));
}

QTEST_MAIN(TestRemoval)
#include "tst_removal.moc"
