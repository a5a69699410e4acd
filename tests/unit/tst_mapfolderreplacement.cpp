/*
 * Exercises the swap of old map folders for staged new ones on real files below a temporary
 * folder, and the choice of folders to swap on plain lists of paths. The helpers write tiny maps
 * whose files carry a word such as old or new, so a listing of paths with contents tells which
 * copy ended up where. The file tests lay out a map folder, a staging folder inside it and a
 * set-aside folder, call replace() or recoverInterrupted(), and compare listings. An interruption
 * is simulated by a checkpoint callback that returns false, after which a new object recovers from
 * what is on disk.
 */
#include "mapentry.h"
#include "core/mapfolderreplacement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // QFile::open() creates no folders, so the parent path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // In a free function QVERIFY returns from this function only: the failure is recorded, but the
    // calling test runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A map folder whose Info.xml says which copy it is.
void makeMap(const QString& folder, const QByteArray& copy)
{
    // Both files carry the copy's word, so a folder mixed from two copies shows up in a listing:
    // "old" gives Info.xml=old and map.img=old tiles.
    writeFile(folder + QStringLiteral("/Info.xml"), copy);
    writeFile(folder + QStringLiteral("/map.img"), copy + " tiles");
}

// Map folders as the tables write them: "path|id".
QList<MapFolderReplacement::MapFolder> mapFolders(const QStringList& layout)
{
    // "East 2024|100" becomes the folder /maps/East 2024 with ID 100, and "West|-1" stands for a
    // map without ID. Nothing is created under /maps: the choice is tested on these lists alone.
    QList<MapFolderReplacement::MapFolder> folders;
    for (const QString& entry : layout)
        folders.append({ QStringLiteral("/maps/") + entry.section(QLatin1Char('|'), 0, 0),
                         entry.section(QLatin1Char('|'), 1).toInt() });
    return folders;
}

}

// The swap of map folders that never loses the installed map: success, every kind of failed
// rename rolled back, and a run cut short at any step finished or rolled back from its journal.
class TestMapFolderReplacement : public QObject
{
    Q_OBJECT

private slots:
    // Every test function, and every data row of it, starts in a temporary folder of its own with
    // an empty map folder.
    void init();
    void cleanup();

    void replace_data();
    void replace();
    void chooseReplacedFolders_data();
    void chooseReplacedFolders();
    void nestedMapGoesAsideWithItsFolder();
    void runsWithoutJournalAreFinished();
    void cutShortAtEveryStep_data();
    void cutShortAtEveryStep();
    void halfDeletedSetAsideNeverComesBack();
    void journalOutsideItsFoldersIsIgnored();

private:
    QString maps() const { return m_root->path() + QStringLiteral("/Garmin/Maps"); }
    // Staging lies inside the map folder, so a listing of maps() also shows staged files. Tests
    // that stage maps remove this folder before they compare the whole map folder.
    QString staging() const { return maps() + QStringLiteral("/CartavoltaDownloads"); }
    // Asked from the class under test, so the tests look for leftovers in the same place where it
    // puts them.
    QString setAside() const { return MapFolderReplacement::setAsideFolderFor(maps()); }

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestMapFolderReplacement::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QDir().mkpath(maps());
}

void TestMapFolderReplacement::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with all that the test left in it.
    m_root.reset();
}

void TestMapFolderReplacement::replace_data()
{
    QTest::addColumn<QStringList>("installed");  // map folders in the map folder, holding "old"
    QTest::addColumn<QStringList>("replaced");   // those of them to replace
    QTest::addColumn<QStringList>("incoming");   // staged map folders, holding "new"
    QTest::addColumn<QString>("obstacle");       // a regular file of this name in the map folder
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("expected");   // the map folder's files afterwards

    // Lines are "path=content" relative to the map folder. QCOMPARE compares lists element by
    // element, so the rows join these in the order of the listing: Norvanta A, then Norvanta B,
    // then Norvanta Other.
    const QStringList oldA { "Norvanta A/Info.xml=old", "Norvanta A/map.img=old tiles" };
    const QStringList newA { "Norvanta A/Info.xml=new", "Norvanta A/map.img=new tiles" };
    const QStringList newB { "Norvanta B/Info.xml=new", "Norvanta B/map.img=new tiles" };
    const QStringList keep { "Norvanta Other/Info.xml=old", "Norvanta Other/map.img=old tiles" };

    QTest::newRow("first installation") << QStringList() << QStringList() << QStringList { "Norvanta A", "Norvanta B" }
                                        << "" << true << newA + newB;
    QTest::newRow("same folder name: the new copy replaces the old")
        << QStringList { "Norvanta A", "Norvanta Other" } << QStringList { "Norvanta A" }
        << QStringList { "Norvanta A" } << "" << true << newA + keep;
    QTest::newRow("old folder removed, another name moved in")
        << QStringList { "Norvanta A" } << QStringList { "Norvanta A" } << QStringList { "Norvanta B" } << ""
        << true << newB;
    // Norvanta A can be moved in, but Norvanta B meets a regular file of that name. The swap has
    // to undo the move that worked as well, so oldA is expected and the file in the way is
    // untouched.
    QTest::newRow("second move clashes with a file: the first goes back, the old map stays")
        << QStringList { "Norvanta A" } << QStringList { "Norvanta A" }
        << QStringList { "Norvanta A", "Norvanta B" } << "Norvanta B" << false
        << oldA + QStringList { "Norvanta B=in the way" };
    // Norvanta Other comes in under the name of an installed folder that is not in the replaced
    // list. It must not be overwritten, so the whole swap fails and both old maps stay.
    QTest::newRow("clash with a folder of another map that is not replaced")
        << QStringList { "Norvanta A", "Norvanta Other" } << QStringList { "Norvanta A" }
        << QStringList { "Norvanta A", "Norvanta Other" } << "" << false << oldA + keep;
}

void TestMapFolderReplacement::replace()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, replaced);
    QFETCH(QStringList, incoming);
    QFETCH(QString, obstacle);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, expected);

    for (const QString& name : installed)
        makeMap(maps() + QLatin1Char('/') + name, "old");
    // The content matches the line "Norvanta B=in the way" that the clash row expects to find
    // afterwards.
    if (!obstacle.isEmpty())
        writeFile(maps() + QLatin1Char('/') + obstacle, "in the way");
    QStringList incomingPaths;
    for (const QString& name : incoming) {
        makeMap(staging() + QLatin1Char('/') + name, "new");
        incomingPaths << staging() + QLatin1Char('/') + name;
    }
    // Taken before the swap, because a failed one has to put each staged file back just as it was.
    const QStringList stagedBefore = filesWithContent(staging());
    QStringList replacedPaths;
    for (const QString& name : replaced)
        replacedPaths << maps() + QLatin1Char('/') + name;

    QCOMPARE(MapFolderReplacement(maps(), setAside()).replace(replacedPaths, incomingPaths), succeeds);

    if (!succeeds)
        QCOMPARE(filesWithContent(staging()), stagedBefore);  // back where they came from, to be cleared with it
    // What is still staged would otherwise appear in the listing of the map folder.
    QDir(staging()).removeRecursively();
    QCOMPARE(filesWithContent(maps()), expected);
    // Holds after success and after failure: the old copy is either deleted or moved back, and the
    // set-aside folder itself goes too.
    QVERIFY2(!QFileInfo::exists(setAside()), "nothing is left set aside");
}

void TestMapFolderReplacement::chooseReplacedFolders_data()
{
    using Choice = MapFolderReplacement::Choice;
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("incoming");
    QTest::addColumn<QList<int>>("fids");
    QTest::addColumn<QList<int>>("removeFids");
    // The enum travels as an int, cast in the rows and again at the comparison, so the column has
    // a type that QTest already knows.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("replaced");  // below /maps/

    QTest::newRow("nothing installed") << QStringList() << QStringList { "East|100" } << QList<int> { 100 }
                                       << QList<int>() << int(Choice::Ready) << QStringList();
    // IDs 100 and 200 match although the folders are called East 2024 and West 2024. ID 999 is not
    // among the product's IDs, so Other is not chosen.
    QTest::newRow("each map replaced by its ID, under another name, another product's map kept")
        << QStringList { "East 2024|100", "West 2024|200", "Other|999" } << QStringList { "East|100", "West|200" }
        << QList<int> { 100, 200 } << QList<int>() << int(Choice::Ready)
        << QStringList { "East 2024", "West 2024" };
    // West has the product's ID 200 and nothing staged brings 200 again. The choice is all or
    // nothing: East could be replaced, yet the list comes back empty.
    QTest::newRow("a map of the product missing from the archive")
        << QStringList { "East|100", "West|200" } << QStringList { "East|100" } << QList<int> { 100, 200 }
        << QList<int>() << int(Choice::MapWithoutReplacement) << QStringList();
    QTest::newRow("a folder of the same name with another ID is no replacement")
        << QStringList { "East|100", "West|200" } << QStringList { "East|100", "West|999" } << QList<int> { 100, 200 }
        << QList<int>() << int(Choice::MapWithoutReplacement) << QStringList();
    QTest::newRow("a folder without ID is no replacement")
        << QStringList { "East|100", "West|200" } << QStringList { "East|100", "West|-1" } << QList<int> { 100, 200 }
        << QList<int>() << int(Choice::MapWithoutReplacement) << QStringList();
    QTest::newRow("a map listed for removal goes without a replacement")
        << QStringList { "East|100", "Legacy|300", "Other|999" } << QStringList { "East|100" } << QList<int> { 100 }
        << QList<int> { 300 } << int(Choice::Ready) << QStringList { "East", "Legacy" };
    // ID 200 is in both lists and is not staged. The removal list wins: West goes, where the same
    // layout without that entry gives MapWithoutReplacement.
    QTest::newRow("a map of the product listed for removal too")
        << QStringList { "East|100", "West|200" } << QStringList { "East|100" } << QList<int> { 100, 200 }
        << QList<int> { 200 } << int(Choice::Ready) << QStringList { "East", "West" };
    // The removal list holds -1, the very value that Broken has for want of an ID. A plain
    // comparison of numbers would choose Broken; it has to be left alone.
    QTest::newRow("a description without ID is never the product's")
        << QStringList { "Broken|-1", "East|100" } << QStringList { "East|100" } << QList<int> { 100 }
        << QList<int> { -1 } << int(Choice::Ready) << QStringList { "East" };
    // Moving Set away would take Set/Inner along, and its ID 999 is in neither list, so the whole
    // choice is refused.
    QTest::newRow("another product's map inside a folder that goes")
        << QStringList { "Set|100", "Set/Inner|999" } << QStringList { "Set|100" } << QList<int> { 100 }
        << QList<int>() << int(Choice::OtherMapInside) << QStringList();
    // Here the inner map is the product's too and ID 200 is staged, as a folder beside Set instead
    // of inside it. Both are chosen, the nested one included.
    QTest::newRow("the product's maps one inside the other")
        << QStringList { "Set|100", "Set/Inner|200" } << QStringList { "Set|100", "Inner|200" }
        << QList<int> { 100, 200 } << QList<int>() << int(Choice::Ready) << QStringList { "Set", "Set/Inner" };
}

// Which installed folders an installation may take away: by map ID, never by name, and never a
// map whose replacement the archive does not bring.
void TestMapFolderReplacement::chooseReplacedFolders()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, incoming);
    QFETCH(QList<int>, fids);
    QFETCH(QList<int>, removeFids);
    QFETCH(int, choice);
    QFETCH(QStringList, replaced);

    // Starts with a stale entry, so the rows that expect an empty list also prove that the
    // function clears what the caller passed in.
    QStringList chosen { QStringLiteral("left from before") };
    const MapFolderReplacement::Choice made = MapFolderReplacement::chooseReplacedFolders(
        mapFolders(installed), mapFolders(incoming), fids, removeFids, &chosen);
    QCOMPARE(int(made), choice);
    QStringList expected;
    for (const QString& folder : replaced)
        expected << QStringLiteral("/maps/") + folder;
    // Only the chosen list is sorted: the order in which folders are chosen is not tested, but a
    // row has to name its expected folders in sorted order.
    chosen.sort();
    QCOMPARE(chosen, expected);
}

void TestMapFolderReplacement::nestedMapGoesAsideWithItsFolder()
{
    makeMap(maps() + QStringLiteral("/Norvanta Set"), "old");
    makeMap(maps() + QStringLiteral("/Norvanta Set/Norvanta Inner"), "old");
    makeMap(staging() + QStringLiteral("/Norvanta Set"), "new");
    // The inner map is named along with the folder that contains it, so one move carries the
    // other's files. The new Norvanta Set has no inner map, and the listing below shows that the
    // old one does not return.
    const QStringList replaced { maps() + QStringLiteral("/Norvanta Set/Norvanta Inner"),
                                 maps() + QStringLiteral("/Norvanta Set") };
    QVERIFY(MapFolderReplacement(maps(), setAside()).replace(replaced, { staging() + QStringLiteral("/Norvanta Set") }));
    QDir(staging()).removeRecursively();
    QCOMPARE(filesWithContent(maps()), (QStringList { "Norvanta Set/Info.xml=new", "Norvanta Set/map.img=new tiles" }));
    QVERIFY(!QFileInfo::exists(setAside()));
}

void TestMapFolderReplacement::runsWithoutJournalAreFinished()
{
    // What two runs of a journal-less version left: a map whose place is free, one whose place
    // was taken by a map moved in before the end, and a map that lived inside a folder that is
    // still there.
    const QString run1 = setAside() + QStringLiteral("/20250101-100000-000");
    const QString run2 = setAside() + QStringLiteral("/20250102-100000-000");
    makeMap(run1 + QStringLiteral("/Norvanta A"), "old");
    makeMap(run2 + QStringLiteral("/Norvanta B"), "old");
    makeMap(maps() + QStringLiteral("/Norvanta B"), "new");
    makeMap(run2 + QStringLiteral("/Vendor/Norvanta C"), "old");
    writeFile(maps() + QStringLiteral("/Vendor/readme.txt"), "kept");

    // Without a journal only the place below the run folder tells where a map belongs. Norvanta A
    // returns to its free place, Norvanta C returns into Vendor beside readme.txt, and the old
    // Norvanta B is dropped because a new one stands there.
    MapFolderReplacement(maps(), setAside()).recoverInterrupted();

    QCOMPARE(filesWithContent(maps()), (QStringList { "Norvanta A/Info.xml=old", "Norvanta A/map.img=old tiles",
                                          "Norvanta B/Info.xml=new", "Norvanta B/map.img=new tiles",
                                          "Vendor/Norvanta C/Info.xml=old", "Vendor/Norvanta C/map.img=old tiles",
                                          "Vendor/readme.txt=kept" }));
    // The copy whose place a newer map took is not kept unannounced.
    QVERIFY(!QFileInfo::exists(setAside()));
}

void TestMapFolderReplacement::cutShortAtEveryStep_data()
{
    QTest::addColumn<QStringList>("installed");  // holding "old"
    QTest::addColumn<QStringList>("replaced");
    QTest::addColumn<QStringList>("incoming");   // staged, holding "new"

    QTest::newRow("update: same name replaced, a second map added, another kept")
        << QStringList { "Norvanta A", "Norvanta Other" } << QStringList { "Norvanta A" }
        << QStringList { "Norvanta A", "Norvanta B" };
    QTest::newRow("update: two old folders, two new names")
        << QStringList { "Norvanta A 2024", "Norvanta B 2024" } << QStringList { "Norvanta A 2024", "Norvanta B 2024" }
        << QStringList { "Norvanta A", "Norvanta B" };
    // No old map has to go aside here: the listing before is empty, and a rollback has to leave it
    // empty again.
    QTest::newRow("first installation") << QStringList() << QStringList() << QStringList { "Norvanta A", "Norvanta B" };
}

// The process is killed after each step of the run in turn (the journal written, each rename,
// each journal update, the commit, each deletion), and then once more at each step of the
// recovery that follows; a last recovery then runs to its end. Whenever it stopped, the map
// folder afterwards holds exactly the old maps or exactly the new ones, and nothing is left
// set aside.
void TestMapFolderReplacement::cutShortAtEveryStep()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, replaced);
    QFETCH(QStringList, incoming);

    QStringList replacedPaths;
    for (const QString& name : replaced)
        replacedPaths << maps() + QLatin1Char('/') + name;
    QStringList incomingPaths;
    for (const QString& name : incoming)
        incomingPaths << staging() + QLatin1Char('/') + name;
    // Rebuilds the same starting point for each pass, whatever the one before left. Removing the
    // map folder takes the staging folder with it; makeMap() creates both again as needed.
    const auto setUp = [&] {
        QDir(maps()).removeRecursively();
        QDir(setAside()).removeRecursively();
        for (const QString& name : installed)
            makeMap(maps() + QLatin1Char('/') + name, "old");
        for (const QString& name : incoming)
            makeMap(staging() + QLatin1Char('/') + name, "new");
    };
    // The map folder as the user's map programs see it: without the staging folder.
    const auto installedTree = [&] {
        // Deletes the staged maps for good, so setUp() has to run again before the next swap.
        QDir(staging()).removeRecursively();
        return filesWithContent(maps());
    };

    setUp();
    const QStringList before = installedTree();
    setUp();
    int steps = 0;
    MapFolderReplacement counted(maps(), setAside());
    // The callback is asked at each step, and true lets the run go on. This complete run only
    // counts the steps, which sets the bounds of the loops below.
    counted.setCheckpoint([&] { return ++steps, true; });
    QVERIFY(counted.replace(replacedPaths, incomingPaths));
    const QStringList after = installedTree();
    // Guards the loops: with too few checkpoints they would pass while trying next to nothing.
    QVERIFY(steps >= 4);
    // If both listings were equal, the check for either of them below could not tell a rollback
    // from a finished swap.
    QVERIFY(before != after);

    bool sawNew = false;
    bool sawOld = false;
    for (int stop = 1; stop <= steps; ++stop) {
        // Zero means that no recovery is interrupted. With 4 steps this makes 4 x 5 = 20 passes. A
        // recoveryStop beyond the steps a recovery really takes just lets it run to its end.
        for (int recoveryStop = 0; recoveryStop <= steps; ++recoveryStop) {
            const QString where = QStringLiteral("killed at step %1, recovery killed at step %2").arg(stop).arg(recoveryStop);
            setUp();
            int reached = 0;
            MapFolderReplacement run(maps(), setAside());
            // With stop = 3 the answers are true, true, false: the run ends at its third
            // checkpoint, and any further call would get false as well.
            run.setCheckpoint([&] { return ++reached < stop; });
            // Past the commit the run counts as done, whatever is left to clean up.
            const bool succeeded = run.replace(replacedPaths, incomingPaths);

            if (recoveryStop > 0) {
                int recovered = 0;
                MapFolderReplacement firstRecovery(maps(), setAside());
                firstRecovery.setCheckpoint([&] { return ++recovered < recoveryStop; });
                firstRecovery.recoverInterrupted();
            }
            // A new object without a checkpoint stands for the next start of the program: it knows
            // nothing but the files on disk.
            MapFolderReplacement(maps(), setAside()).recoverInterrupted();

            const QStringList now = installedTree();
            QVERIFY2(now == before || now == after, qPrintable(where + QLatin1Char('\n') + now.join(QLatin1Char('\n'))));
            // True from replace() is a promise that the new maps stay, whatever the recovery
            // meets. False promises nothing: either listing may follow.
            QVERIFY2(!succeeded || now == after, qPrintable(where + QStringLiteral(": success reported, old maps kept")));
            // Once the run is far enough to keep the new maps, every later stop keeps them too.
            if (recoveryStop == 0) {
                // If, say, stop 5 is the first to end with the new maps, stops 6 and up must end
                // with them too. Only passes without an interrupted recovery count, which gives
                // one result per stop.
                QVERIFY2(!sawNew || now == after, qPrintable(where));
                sawNew = sawNew || now == after;
                sawOld = sawOld || now == before;
            }
            QVERIFY2(!QFileInfo::exists(setAside()), qPrintable(where + QStringLiteral(": something is left set aside")));
        }
    }
    // Both outcomes have to occur, or the loops would have covered only one side of the commit.
    QVERIFY2(sawNew, "the last steps happen after the commit");
    QVERIFY2(sawOld, "the first steps are rolled back");
}

void TestMapFolderReplacement::halfDeletedSetAsideNeverComesBack()
{
    makeMap(maps() + QStringLiteral("/Norvanta A 2024"), "old");
    makeMap(staging() + QStringLiteral("/Norvanta A"), "new");
    // Killed right after the commit, while the old copy was being deleted: its tiles are gone.
    int steps = 0;
    MapFolderReplacement counted(maps(), setAside());
    // Looks at the disk at each step and lets the run go on until the journal says it is
    // committed. Then it removes one tile file and stops the run, so the set-aside copy keeps its
    // Info.xml but has lost its tiles.
    counted.setCheckpoint([&] {
        ++steps;
        // The journal's name begins with a dot, which makes it a hidden file on Unix; without
        // QDir::Hidden the search would pass over it.
        QDirIterator journals(setAside(), { QStringLiteral("*journal*") }, QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
        if (!journals.hasNext())
            return true;
        QFile journal(journals.next());
        journal.open(QIODevice::ReadOnly);
        // Searches the raw text, so it depends on how the journal is written, down to the space
        // after the colon. In another layout the run would never be stopped, and the check that
        // replace() fails would report it.
        if (!journal.readAll().contains("\"committed\": true"))
            return true;
        QDirIterator tiles(setAside(), { QStringLiteral("map.img") }, QDir::Files, QDirIterator::Subdirectories);
        if (tiles.hasNext())
            QFile::remove(tiles.next());
        return false;
    });
    // False does not mean rolled back here: the journal is already committed, so the recovery has
    // to go forward.
    QVERIFY(!counted.replace({ maps() + QStringLiteral("/Norvanta A 2024") }, { staging() + QStringLiteral("/Norvanta A") }));

    MapFolderReplacement(maps(), setAside()).recoverInterrupted();
    // Norvanta A 2024 must not reappear: put back, it would be a map folder with a description and
    // no tiles.
    QCOMPARE(filesWithContent(maps()), (QStringList { "Norvanta A/Info.xml=new", "Norvanta A/map.img=new tiles" }));
    QVERIFY(!QFileInfo::exists(setAside()));
}

void TestMapFolderReplacement::journalOutsideItsFoldersIsIgnored()
{
    // A journal that names places outside the map folder and its run folder moves nothing.
    makeMap(m_root->path() + QStringLiteral("/Elsewhere/Norvanta X"), "user's");
    const QString run = setAside() + QStringLiteral("/20250101-100000-000");
    // The move counts as done and committed, so the folder named in "to" would be an old copy due
    // for deletion. That path climbs out of the run folder with "..", and the journal must not be
    // followed there.
    writeFile(run + QStringLiteral("/.cartavolta-journal.json"),
              QStringLiteral("{\"moves\": [{\"kind\": \"aside\", \"from\": \"%1/Norvanta X\", \"to\": \"%2/../../Elsewhere/Norvanta X\"}],"
                             " \"done\": 1, \"committed\": true}")
                  .arg(maps(), run)
                  .toUtf8());
    MapFolderReplacement(maps(), setAside()).recoverInterrupted();
    // The user's map is still there with both files unchanged.
    QCOMPARE(filesWithContent(m_root->path() + QStringLiteral("/Elsewhere")),
             (QStringList { "Norvanta X/Info.xml=user's", "Norvanta X/map.img=user's tiles" }));
}

// The tests need only files and a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestMapFolderReplacement)
#include "tst_mapfolderreplacement.moc"
