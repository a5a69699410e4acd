#include "pages/pc/mapfolderreplacement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A map folder whose Info.xml says which copy it is.
void makeMap(const QString& folder, const QByteArray& copy)
{
    writeFile(folder + QStringLiteral("/Info.xml"), copy);
    writeFile(folder + QStringLiteral("/map.img"), copy + " tiles");
}

// Every file below `root` with its content, "relative/path=content", sorted.
QStringList tree(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        lines << QDir(root).relativeFilePath(path) + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    lines.sort();
    return lines;
}

}

// The swap of map folders that never loses the installed map: success, every kind of failed
// rename rolled back, and what an interrupted run leaves being put back.
class TestMapFolderReplacement : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replace_data();
    void replace();
    void nestedMapGoesAsideWithItsFolder();
    void restoreInterrupted();

private:
    QString maps() const { return m_root->path() + QStringLiteral("/Garmin/Maps"); }
    QString staging() const { return maps() + QStringLiteral("/CartavoltaDownloads"); }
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
    QTest::newRow("second move clashes with a file: the first goes back, the old map stays")
        << QStringList { "Norvanta A" } << QStringList { "Norvanta A" }
        << QStringList { "Norvanta A", "Norvanta B" } << "Norvanta B" << false
        << oldA + QStringList { "Norvanta B=in the way" };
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
    if (!obstacle.isEmpty())
        writeFile(maps() + QLatin1Char('/') + obstacle, "in the way");
    QStringList incomingPaths;
    for (const QString& name : incoming) {
        makeMap(staging() + QLatin1Char('/') + name, "new");
        incomingPaths << staging() + QLatin1Char('/') + name;
    }
    const QStringList stagedBefore = tree(staging());
    QStringList replacedPaths;
    for (const QString& name : replaced)
        replacedPaths << maps() + QLatin1Char('/') + name;

    QCOMPARE(MapFolderReplacement(maps(), setAside()).replace(replacedPaths, incomingPaths), succeeds);

    if (!succeeds)
        QCOMPARE(tree(staging()), stagedBefore);  // back where they came from, to be cleared with it
    QDir(staging()).removeRecursively();
    QCOMPARE(tree(maps()), expected);
    QVERIFY2(!QFileInfo::exists(setAside()), "nothing is left set aside");
}

void TestMapFolderReplacement::nestedMapGoesAsideWithItsFolder()
{
    makeMap(maps() + QStringLiteral("/Norvanta Set"), "old");
    makeMap(maps() + QStringLiteral("/Norvanta Set/Norvanta Inner"), "old");
    makeMap(staging() + QStringLiteral("/Norvanta Set"), "new");
    const QStringList replaced { maps() + QStringLiteral("/Norvanta Set/Norvanta Inner"),
                                 maps() + QStringLiteral("/Norvanta Set") };
    QVERIFY(MapFolderReplacement(maps(), setAside()).replace(replaced, { staging() + QStringLiteral("/Norvanta Set") }));
    QDir(staging()).removeRecursively();
    QCOMPARE(tree(maps()), (QStringList { "Norvanta Set/Info.xml=new", "Norvanta Set/map.img=new tiles" }));
    QVERIFY(!QFileInfo::exists(setAside()));
}

void TestMapFolderReplacement::restoreInterrupted()
{
    // What two runs cut short left: a map whose place is free, one whose place was taken by a
    // map moved in before the end, and a map that lived inside a folder that is still there.
    const QString run1 = setAside() + QStringLiteral("/20250101-100000-000");
    const QString run2 = setAside() + QStringLiteral("/20250102-100000-000");
    makeMap(run1 + QStringLiteral("/Norvanta A"), "old");
    makeMap(run2 + QStringLiteral("/Norvanta B"), "old");
    makeMap(maps() + QStringLiteral("/Norvanta B"), "new");
    makeMap(run2 + QStringLiteral("/Vendor/Norvanta C"), "old");
    writeFile(maps() + QStringLiteral("/Vendor/readme.txt"), "kept");
    // Clearing the staging folder, as the next download does, must not reach them.
    makeMap(staging() + QStringLiteral("/Norvanta A"), "partial");
    QDir(staging()).removeRecursively();

    MapFolderReplacement(maps(), setAside()).restoreInterrupted();

    QCOMPARE(tree(maps()), (QStringList { "Norvanta A/Info.xml=old", "Norvanta A/map.img=old tiles",
                                          "Norvanta B/Info.xml=new", "Norvanta B/map.img=new tiles",
                                          "Vendor/Norvanta C/Info.xml=old", "Vendor/Norvanta C/map.img=old tiles",
                                          "Vendor/readme.txt=kept" }));
    // The one whose place is taken waits where the user can find it; empty runs are gone.
    QCOMPARE(tree(setAside()), (QStringList { "20250102-100000-000/Norvanta B/Info.xml=old",
                                              "20250102-100000-000/Norvanta B/map.img=old tiles" }));
    QVERIFY(!QFileInfo::exists(run1));
}

QTEST_GUILESS_MAIN(TestMapFolderReplacement)
#include "tst_mapfolderreplacement.moc"
