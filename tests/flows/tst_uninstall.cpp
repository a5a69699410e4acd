/*
 * Drives the uninstall flow through the real window and compares the pages, Core and the disk. A
 * test first makes map folders in a temporary home, then opens the selection page, ticks maps,
 * clicks UNINSTALL and waits for the result page. Folders must exist before the page opens,
 * because openSelection() refreshes the installed maps just before going there. Core's mapNames()
 * is shared by both ends of the flow: it is the work list going in and holds the HTML result lines
 * coming out. Core outlives the single test, so cleanup() empties that list, while home, window
 * and popup answerer are made anew in init().
 */
#include "app/startup.h"
#include "bindmount.h"
#include "core/core.h"
#include "flowwindow.h"
#include "popupanswerer.h"
#include "protectedfile.h"
#include "temphome.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <cmath>
#include <memory>

namespace {

// These are the endings as plain text, as the text browser shows them. The HTML rows and
// Core::mapNames() carry the same words inside tags, so a change of wording has to be made in both
// forms.
const QString Success = QStringLiteral(": Success");
const QString Failure = QStringLiteral(": Error (Maybe it is protected?)");

QListView* mapList(QWidget* page)
{
    return page->findChild<QListView*>(QStringLiteral("MapsListView"));
}

// The names come in the model's order, which the tests do not rely on: a caller that compares them
// sorts first.
QStringList listedMaps(QWidget* page)
{
    QStringList names;
    QAbstractItemModel* model = mapList(page)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// Ticks or unticks a map the way the keyboard does: make it current, press space.
bool toggle(QWidget* page, const QString& name)
{
    QListView* view = mapList(page);
    // Asks for one exact match at most, searching from the first row. A name that is not listed
    // gives an empty result, and toggle() then returns false without pressing a key.
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    // The state is read before and after the key press, so the result says that the box changed,
    // not that it is ticked now. Unticking returns true as well. The second read uses the same
    // index, which holds only as long as the key press leaves the rows where they are.
    const auto before = found.first().data(Qt::CheckStateRole).toInt();
    view->setCurrentIndex(found.first());
    QTest::keyClick(view, Qt::Key_Space);
    return found.first().data(Qt::CheckStateRole).toInt() != before;
}

QStringList resultLines(QWidget* page)
{
    const QString shown = page->findChild<QTextBrowser*>(QStringLiteral("TextBrowser"))->toPlainText();
    // Text in a document can break at a line separator inside a paragraph or at the end of a
    // paragraph. Both are brought to a newline before the split, so the page may use either. An
    // empty page gives one empty string, not an empty list.
    return shown.split(QChar(QChar::LineSeparator)).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

int filesBelow(const QString& folder)
{
    int count = 0;
    // Hidden files count too, and links to folders are not followed, so files outside the folder
    // are not counted. A folder that is gone gives 0, which the worker test takes as the end of
    // the removal.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Makes the parent folders as needed and replaces a file that exists. A failure ends the whole
// test program, since a check for a deleted or kept file would mean nothing if the file had never
// been there.
void writeFile(const QString& path, const QByteArray& content = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

}

// Choosing installed maps and removing them: the order of ticking, the state of UNINSTALL, one
// result line per map whatever became of it, names that must never name another folder, and
// the worker thread that does the removing.
class TestUninstall : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. It calls init() and cleanup() around each
    // test function, and for the data-driven ones around each row, so no row sees the folders of
    // another.
    void initTestCase();
    void init();
    void cleanup();

    void mapsAreRemovedInTheOrderOfTicking();
    void uninstallNeedsATickedMap();
    void withoutInstalledMapsOnlyBackLeadsOn();
    void tickedBoxesStandOut();
    void oneResultLinePerMap_data();
    void oneResultLinePerMap();
    void refusedNamesRemoveNothing_data();
    void refusedNamesRemoveNothing();
    void removalRunsOnTheWorkerAndEndsBeforeThePage();

private:
    // Returns null when the window ends up on another page, so callers verify the result before
    // using it.
    QWidget* openSelection();

    // The home is declared first so that it is destroyed last, after the window that works on its
    // folders. cleanup() keeps the same order by hand.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FlowWindow> m_window;
    std::unique_ptr<PopupAnswerer> m_popups;
};

void TestUninstall::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestUninstall::init()
{
    // The home has to be in place before Core is asked for the map folder and before a window
    // exists.
    m_home = std::make_unique<TempHome>();
    // Guards the real maps of whoever runs the tests: these tests delete folders, so the map
    // folder must lie inside the temporary home. If this check fails, Qt Test does not run the
    // test function.
    QVERIFY2(Core::garminMapsPath().startsWith(m_home->path()), qPrintable(Core::garminMapsPath()));
    m_window = std::make_unique<FlowWindow>();
    m_popups = std::make_unique<PopupAnswerer>();
}

void TestUninstall::cleanup()
{
    // The uninstallation never asks anything.
    QVERIFY(m_popups->records().isEmpty());
    m_popups.reset();
    m_window.reset();
    // Core still holds this test's result lines, which would otherwise be the next test's work
    // list. The installed maps are refreshed while the temporary home is still there, which is why
    // the home is released last.
    Core::instance()->setMapNames({});
    Core::instance()->refreshInstalledMapFolders();
    m_home.reset();
}

// Goes straight to the selection page without clicking through the ones before it. Map folders
// made after this call are not covered by its refresh, so tests make theirs first.
QWidget* TestUninstall::openSelection()
{
    Core::instance()->refreshInstalledMapFolders();
    QWidget* page = m_window->goTo(PageId::SelectProductsPage);
    return page && page->objectName() == QLatin1String("SelectProductsPage") ? page : nullptr;
}

void TestUninstall::mapsAreRemovedInTheOrderOfTicking()
{
    const QString a = TempHome::addMapFolder(QStringLiteral("Norvanta Topo A"), QStringLiteral("4101"), QStringLiteral("A"));
    const QString b = TempHome::addMapFolder(QStringLiteral("Norvanta Topo B"), QStringLiteral("4102"), QStringLiteral("B"));
    const QString c = TempHome::addMapFolder(QStringLiteral("Norvanta Topo C"), QStringLiteral("4103"), QStringLiteral("C"));
    // Gives one of the maps a file in a subfolder, so that its removal has to go deeper than the
    // top level.
    writeFile(b + QStringLiteral("/Product1/map.img"));

    // From the first page, as the user comes.
    QTest::mouseClick(button(m_window->currentPage(), "EnglishButton"), Qt::LeftButton);
    QCOMPARE(m_window->currentPageName(), QStringLiteral("InstallUpdateUninstallPage"));
    QTest::mouseClick(button(m_window->currentPage(), "UninstallButton"), Qt::LeftButton);
    QWidget* select = m_window->currentPage();
    QCOMPARE(select->objectName(), QStringLiteral("SelectProductsPage"));
    QCOMPARE(select->findChild<QLabel*>(QStringLiteral("HeaderLabel"))->text(), QStringLiteral("Select Maps to Uninstall from PC"));
    QStringList listed = listedMaps(select);
    listed.sort();
    QCOMPARE(listed, (QStringList { "Norvanta Topo A", "Norvanta Topo B", "Norvanta Topo C" }));

    // The ticks are A on, B on, A off, A on. Unticking must take A off the list and ticking it
    // again must put it at the end, so the maps go in the order B, A. A list that kept A's first
    // place would give A, B and fail below. C is never ticked and has to survive.
    for (const char* name : { "Norvanta Topo A", "Norvanta Topo B", "Norvanta Topo A", "Norvanta Topo A" })
        QVERIFY(toggle(select, QLatin1String(name)));
    QTest::mouseClick(button(select, "UninstallButton"), Qt::LeftButton);
    QCOMPARE(m_window->currentPageName(), QStringLiteral("UninstallingPage"));
    QCOMPARE(m_window->currentPage()->findChild<QLabel*>(QStringLiteral("HeaderLabel"))->text(),
             QStringLiteral("Uninstalling Maps from PC"));

    // The removal runs on a worker thread, so the result page comes some time after the click and
    // has to be waited for.
    QVERIFY(m_window->waitForPage(PageId::ProductsUninstalledPage));
    QWidget* result = m_window->currentPage();
    QCOMPARE(result->findChild<QLabel*>(QStringLiteral("HeaderLabel"))->text(), QStringLiteral("Maps Uninstalled from PC"));
    QCOMPARE(resultLines(result), (QStringList { "Norvanta Topo B" + Success, "Norvanta Topo A" + Success }));
    // The work list has been replaced by the result lines, in the same order but as HTML.
    QCOMPARE(Core::instance()->mapNames(),
             (QStringList { "Norvanta Topo B: <b>Success</b>", "Norvanta Topo A: <b>Success</b>" }));
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(!QFileInfo::exists(b));
    QVERIFY(QFileInfo::exists(c + QStringLiteral("/Info.xml")));

    QTest::mouseClick(button(result, "NextButton"), Qt::LeftButton);
    QCOMPARE(m_window->currentPageName(), FlowWindow::expectedName(PageId::ThankYouPage));
}

void TestUninstall::uninstallNeedsATickedMap()
{
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo A"), QStringLiteral("4101"), QStringLiteral("A"));
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo B"), QStringLiteral("4102"), QStringLiteral("B"));
    QWidget* select = openSelection();
    QVERIFY(select);
    QPushButton* uninstall = button(select, "UninstallButton");
    QCOMPARE(uninstall->height(), 65);
    QCOMPARE(button(select, "BackButton")->height(), 65);

    // Each step toggles one map and gives the state of the button afterwards. The ticked maps are
    // A, then A and B, then B, then none, then A, then none. The third step matters most: A is
    // unticked, but B still keeps the button enabled.
    const QList<std::pair<const char*, bool>> steps {
        { "Norvanta Topo A", true }, { "Norvanta Topo B", true }, { "Norvanta Topo A", true },
        { "Norvanta Topo B", false }, { "Norvanta Topo A", true }, { "Norvanta Topo A", false } };
    QVERIFY(!uninstall->isEnabled());
    for (const auto& [name, enabledAfter] : steps) {
        QVERIFY(toggle(select, QLatin1String(name)));
        QVERIFY2(uninstall->isEnabled() == enabledAfter, name);
    }
    // Nothing ticked: a click does nothing.
    QTest::mouseClick(uninstall, Qt::LeftButton);
    QCOMPARE(m_window->currentPage(), select);
}

// WCAG relative luminance of an sRGB colour.
static double luminance(QColor colour)
{
    // Undoes the sRGB curve for one channel between 0 and 1, with a straight line for the darkest
    // values. The weights below add up to 1, so black gives 0 and white gives 1.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

void TestUninstall::tickedBoxesStandOut()
{
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo A"), QStringLiteral("4101"), QStringLiteral("A"));
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo B"), QStringLiteral("4102"), QStringLiteral("B"));
    QWidget* select = openSelection();
    QVERIFY(select);
    QVERIFY(toggle(select, QStringLiteral("Norvanta Topo A")));
    QListView* view = mapList(select);
    // toggle() left the ticked row current. Without selection and current row, no highlight can
    // colour one box differently from the other. The events still pending then run, so that the
    // picture shows the new state.
    view->clearSelection();
    view->setCurrentIndex(QModelIndex());
    QTest::qWait(0);
    const QImage shot = view->viewport()->grab().toImage();

    // The middle of each box, as the style places it.
    auto boxColour = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(view->model()->index(row, 0));
        // The style reserves room for a check box only when the option says that the item has one;
        // without this flag the rectangle would not be that of the box.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        // The rectangle is in logical pixels, the picture in device pixels. At a ratio of 2, a
        // centre at (10, 12) is read at (20, 24).
        return shot.pixelColor(box.center() * shot.devicePixelRatio());
    };
    // The order of the list is not taken for granted: with two rows, the ticked one is row 0 or
    // row 1, and 1 - ticked is the other.
    const int ticked = view->model()->index(0, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 0 : 1;
    const QColor on = boxColour(ticked);
    const QColor off = boxColour(1 - ticked);
    const double a = luminance(on);
    const double b = luminance(off);
    // The WCAG contrast ratio, lighter over darker: 1 for equal colours, 1.05 / 0.05 = 21 for
    // white on black. WCAG asks for at least 3 for parts of controls such as a check box.
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    QVERIFY2(contrast >= 3.0, qPrintable(on.name() + QStringLiteral(" against ") + off.name()));
}

void TestUninstall::withoutInstalledMapsOnlyBackLeadsOn()
{
    // No map folder was made in this home, so the page opens with an empty list.
    QWidget* select = openSelection();
    QVERIFY(select);
    QVERIFY(listedMaps(select).isEmpty());
    QVERIFY(!button(select, "UninstallButton")->isEnabled());
    QTest::mouseClick(button(select, "BackButton"), Qt::LeftButton);
    QCOMPARE(m_window->currentPageName(), QStringLiteral("InstallUpdateUninstallPage"));
}

void TestUninstall::oneResultLinePerMap_data()
{
    // Each map: "kind:name". plain: a folder with files; gone: removed after it was listed;
    // protected: holds a file that cannot be deleted; link: a link to a folder outside;
    // inner link: a map whose folder holds, two levels down, a link to a folder outside;
    // mount: a map whose folder holds a folder outside mounted into it.
    QTest::addColumn<QStringList>("maps");  // in the order of ticking
    // The three lists run in parallel: entry n of the shown and HTML lines belongs to map n, and
    // the test relies on this to tell which folders must be gone.
    QTest::addColumn<QStringList>("shown");  // the result page's lines
    QTest::addColumn<QStringList>("html");   // the lines as HTML
    QTest::newRow("a folder already gone is a success")
        << QStringList { "gone:Norvanta A", "plain:Norvanta B" }
        << QStringList { "Norvanta A" + Success, "Norvanta B" + Success }
        << QStringList { "Norvanta A: <b>Success</b>", "Norvanta B: <b>Success</b>" };
    QTest::newRow("a protected folder fails, the next maps go on")
        << QStringList { "plain:Norvanta A", "protected:Norvanta B", "plain:Norvanta C" }
        << QStringList { "Norvanta A" + Success, "Norvanta B" + Failure, "Norvanta C" + Success }
        << QStringList { "Norvanta A: <b>Success</b>",
                         "Norvanta B: <font color=\"red\">Error (Maybe it is protected?)</font>",
                         "Norvanta C: <b>Success</b>" };
    // (A folder name cannot hold a closing tag: its slash is a separator.)
    QTest::newRow("markup in a name is shown as the name")
        << QStringList { "plain:Norvanta <b>Bold & <img src=x>" }
        << QStringList { "Norvanta <b>Bold & <img src=x>" + Success }
        << QStringList { "Norvanta &lt;b&gt;Bold &amp; &lt;img src=x&gt;: <b>Success</b>" };
    QTest::newRow("a link goes, not what it points to")
        << QStringList { "link:Norvanta Link" }
        << QStringList { "Norvanta Link" + Success }
        << QStringList { "Norvanta Link: <b>Success</b>" };
    QTest::newRow("a link inside a map goes, not what it points to")
        << QStringList { "inner link:Norvanta A" }
        << QStringList { "Norvanta A" + Success }
        << QStringList { "Norvanta A: <b>Success</b>" };
    // The mounted folder is another file system's: the map cannot go whole, and nothing that
    // shows through the mount is deleted. The next map goes on.
    QTest::newRow("a mount inside a map is left alone")
        << QStringList { "mount:Norvanta A", "plain:Norvanta B" }
        << QStringList { "Norvanta A" + Failure, "Norvanta B" + Success }
        << QStringList { "Norvanta A: <font color=\"red\">Error (Maybe it is protected?)</font>",
                         "Norvanta B: <b>Success</b>" };
}

void TestUninstall::oneResultLinePerMap()
{
    QFETCH(QStringList, maps);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, html);

    const QString mapsFolder = Core::garminMapsPath();
    // Lies inside the temporary home but outside the map folder. Links and mounts lead here, so a
    // removal that followed one would delete route.gpx.
    const QString elsewhere = m_home->path() + QStringLiteral("/Documents/trips");
    // Lives until the end of the test function, so it is still held while the removal runs and
    // while the kept files are checked.
    std::unique_ptr<ProtectedFile> protectedFile;
    std::unique_ptr<BindMount> mount;  // unmounted before the home goes
    QStringList kept;  // what must still be there afterwards
    QStringList gone;
    QStringList names;
    for (const QString& map : maps) {
        const QString kind = map.section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first colon, so spaces and markup in a name come through
        // unchanged.
        const QString name = map.section(QLatin1Char(':'), 1);
        names << name;
        const QString folder = mapsFolder + QLatin1Char('/') + name;
        // The map folder is itself a link here, so addMapFolder() is skipped: it would work
        // through the link on the folder outside. That folder holds only route.gpx and no
        // Info.xml, yet the map must be listed, since toggle() has to find it.
        if (kind == QLatin1String("link")) {
            writeFile(elsewhere + QStringLiteral("/route.gpx"));
            QVERIFY(QDir().mkpath(mapsFolder));
            QVERIFY(QFile::link(elsewhere, folder));
            continue;
        }
        TempHome::addMapFolder(name, QStringLiteral("4101"), name);
        writeFile(folder + QStringLiteral("/Product1/map.img"));
        if (kind == QLatin1String("protected")) {
            protectedFile = std::make_unique<ProtectedFile>(folder + QStringLiteral("/Product1/in use.img"));
            // Whether a file can be made undeletable depends on the system and the user's rights.
            // Where it cannot, the row is skipped rather than failed.
            if (!protectedFile->isProtected())
                QSKIP("no way to make a file undeletable here");
            kept << folder + QStringLiteral("/Product1/in use.img");
        } else if (kind == QLatin1String("inner link")) {
            writeFile(elsewhere + QStringLiteral("/route.gpx"));
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/Product1/Tiles")));
            QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/Product1/Tiles/trips")));
        } else if (kind == QLatin1String("mount")) {
            writeFile(elsewhere + QStringLiteral("/route.gpx"));
            mount = std::make_unique<BindMount>(elsewhere, folder + QStringLiteral("/Product1/trips"));
            if (!mount->isMounted())
                QSKIP(qPrintable(QStringLiteral("cannot mount a folder here (%1); the row needs root").arg(mount->errorString())));
            // This path leads through the mount, so the check at the end runs while the folder is
            // still mounted.
            kept << folder + QStringLiteral("/Product1/trips/route.gpx");
        } else if (kind == QLatin1String("gone")) {
            gone << folder;
        }
    }

    QWidget* select = openSelection();
    QVERIFY(select);
    for (const QString& name : names)
        QVERIFY2(toggle(select, name), qPrintable(name));
    // Removed only now, after the maps were listed and ticked. Had the folder gone earlier, the
    // page would not list it and toggle() would fail.
    for (const QString& folder : gone)
        QVERIFY(QDir(folder).removeRecursively());
    QTest::mouseClick(button(select, "UninstallButton"), Qt::LeftButton);
    QVERIFY(m_window->waitForPage(PageId::ProductsUninstalledPage));

    QCOMPARE(resultLines(m_window->currentPage()), shown);
    QCOMPARE(Core::instance()->mapNames(), html);
    for (int i = 0; i < names.size(); ++i) {
        const QString folder = mapsFolder + QLatin1Char('/') + names.at(i);
        if (shown.at(i).endsWith(Success)) {
            // exists() follows a link and says no when its target is missing. isSymLink() looks at
            // the link itself, so a link left behind is caught even then.
            QVERIFY2(!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink(), qPrintable(folder));
        } else {
            // What could go went; the rest stays.
            QVERIFY(!QFile::exists(folder + QStringLiteral("/Product1/map.img")));
        }
    }
    for (const QString& path : qAsConst(kept))
        QVERIFY2(QFile::exists(path), qPrintable(path));
    if (QFileInfo::exists(elsewhere))
        QVERIFY(QFile::exists(elsewhere + QStringLiteral("/route.gpx")));
}

void TestUninstall::refusedNamesRemoveNothing_data()
{
    // Joined to the map folder as a path, these names would lead to the folder itself, above it,
    // beside it or inside a map. The backslash is a separator on Windows and an ordinary character
    // elsewhere; the name must be refused either way.
    QTest::addColumn<QString>("name");
    QTest::newRow("empty: the map folder itself") << QString();
    QTest::newRow("dot: the map folder itself") << ".";
    QTest::newRow("dot dot: the Garmin folder") << "..";
    QTest::newRow("a folder beside the map folder") << "../Norvanta Outside";
    QTest::newRow("a folder inside a map") << "Norvanta A/Product1";
    QTest::newRow("backslash") << "..\\Norvanta Outside";
}

void TestUninstall::refusedNamesRemoveNothing()
{
    QFETCH(QString, name);
    const QString mapsFolder = Core::garminMapsPath();
    const QString a = TempHome::addMapFolder(QStringLiteral("Norvanta A"), QStringLiteral("4101"), QStringLiteral("A"));
    writeFile(a + QStringLiteral("/Product1/map.img"));
    TempHome::addMapFolder(QStringLiteral("Norvanta B"), QStringLiteral("4102"), QStringLiteral("B"));
    // A sibling of the map folder: the folder that "../Norvanta Outside" would reach.
    const QString outside = QFileInfo(mapsFolder).absolutePath() + QStringLiteral("/Norvanta Outside");
    writeFile(outside + QStringLiteral("/keep.txt"));

    // Names that no listed folder has; they reach the uninstallation only through its work list.
    Core::instance()->setMapNames({ name, QStringLiteral("Norvanta B") });
    // Skips the selection page, which offers only listed maps. Opening this page starts the
    // removal of what the work list holds, so the names have to be set before.
    m_window->goTo(PageId::UninstallingPage);
    QVERIFY(m_window->waitForPage(PageId::ProductsUninstalledPage));

    // A refused name still gets its line, as a failure, and does not stop the map after it. For
    // the empty name the line begins with the colon.
    QCOMPARE(Core::instance()->mapNames(),
             (QStringList { name.toHtmlEscaped() + QStringLiteral(": <font color=\"red\">Error (Maybe it is protected?)</font>"),
                            QStringLiteral("Norvanta B: <b>Success</b>") }));
    QVERIFY(QFile::exists(a + QStringLiteral("/Product1/map.img")));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
    QVERIFY(!QFileInfo::exists(mapsFolder + QStringLiteral("/Norvanta B")));
}

void TestUninstall::removalRunsOnTheWorkerAndEndsBeforeThePage()
{
    // Big enough that its removal takes a while.
    const QString big = TempHome::addMapFolder(QStringLiteral("Norvanta Big"), QStringLiteral("4101"), QStringLiteral("Big"));
    // Spread over 40 subfolders by i % 40, which makes 500 files in each: tiles 0, 40 and 80 all
    // go to Product0.
    const int total = 20000;
    for (int i = 0; i < total; ++i)
        writeFile(QStringLiteral("%1/Product%2/tile%3.img").arg(big).arg(i % 40).arg(i), "t");

    QWidget* select = openSelection();
    QVERIFY(select);
    QVERIFY(toggle(select, QStringLiteral("Norvanta Big")));
    QTest::mouseClick(button(select, "UninstallButton"), Qt::LeftButton);
    QWidget* uninstalling = m_window->currentPage();
    auto* current = uninstalling->findChild<QLabel*>(QStringLiteral("UninstallingMapName"));
    // No events have run since the click, so no map name may be shown yet. It has to be there once
    // the folder is seen half gone.
    QVERIFY(current->text().isEmpty());

    // The page's own thread keeps running its events while the worker deletes: it sees the
    // folder half gone.
    bool seenHalfGone = false;
    // qWaitFor() runs the window's events between calls of this check. It stops at a half-empty
    // folder, or at an empty one so as not to wait for the time limit. A removal that blocked this
    // thread would go from full to empty between two counts and leave seenHalfGone false.
    QVERIFY(QTest::qWaitFor([&] {
        const int left = filesBelow(big);
        // The untouched folder also holds Info.xml, so its count is above total. A count below
        // total therefore means that files have really been deleted.
        seenHalfGone = left > 0 && left < total;
        return seenHalfGone || left == 0;
    }));
    QVERIFY2(seenHalfGone, "the removal ran while the window was not served");
    QCOMPARE(current->text(), QStringLiteral("Norvanta Big..."));

    // Leaving now waits for the removal that runs.
    m_window->goTo(PageId::ThankYouPage);
    // Checked without waiting: the folder must be gone by the time goTo() returns.
    QVERIFY(!QFileInfo::exists(big));
}

// Supplies main() with the application object that widgets need. The moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUninstall)
#include "tst_uninstall.moc"
