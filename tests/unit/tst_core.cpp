#include "core/basecamplookup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/settings.h"
#include "pefixture.h"
#include "temphome.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The service object's helpers: times, versions, installed maps, BaseCamp detection, settings.
class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void formatDuration_data();
    void formatDuration();
    void versionComparison_data();
    void versionComparison();
    void readMapInfo_data();
    void readMapInfo();
    void readMapInfoOfMissingFile();
    void installedMapFolders();
    void mapInfoFiles();
    void mapInfoFilesAreReadableFiles_data();
    void mapInfoFilesAreReadableFiles();
    void mapInfoFilesIgnoreThePathAboveTheFolder_data();
    void mapInfoFilesIgnoreThePathAboveTheFolder();
    void detectBaseCamp_data();
    void detectBaseCamp();
    void detectBaseCampKeepsFirstCommands();
    void productInfoOwnership();
    void mainWindowAbsentWhenNothingShown();
    void acceptedUrl_data();
    void acceptedUrl();
};

void TestCore::formatDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0 sec";
    QTest::newRow("rounds down") << 59.4 << "59 sec";
    QTest::newRow("rounds half up to 60 sec") << 59.5 << "60 sec";
    QTest::newRow("one minute") << 60.0 << "1 min";
    QTest::newRow("89 s") << 89.0 << "1 min";
    QTest::newRow("90 s") << 90.0 << "2 min";
    QTest::newRow("3570 s stays in minutes") << 3570.0 << "60 min";
    QTest::newRow("just under an hour stays in minutes") << 3599.0 << "60 min";
    QTest::newRow("one hour") << 3600.0 << "1 hrs 0 min";
    QTest::newRow("3630 s") << 3630.0 << "1 hrs 1 min";
    QTest::newRow("rounds down to 1 hrs 59 min") << 7169.0 << "1 hrs 59 min";
    QTest::newRow("rounded minutes carry into the hours") << 7170.0 << "2 hrs 0 min";
    QTest::newRow("7199 s is two hours") << 7199.0 << "2 hrs 0 min";
    QTest::newRow("two hours") << 7200.0 << "2 hrs 0 min";
    QTest::newRow("a long download") << 36000.0 * 3 + 125 << "30 hrs 2 min";
    QTest::newRow("negative never shows") << -5.0 << "0 sec";
    QTest::newRow("not a number never shows") << qQNaN() << "0 sec";
}

void TestCore::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(Core::formatDuration(seconds), text);
}

// The wizard works with BaseCamp 4.6.2 or newer, compared part by part as numbers.
void TestCore::versionComparison_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("supported");
    QTest::newRow("4.6.2 is the oldest supported") << 4 << 6 << 2 << 0 << true;
    QTest::newRow("the build number is not looked at") << 4 << 6 << 2 << 65535 << true;
    QTest::newRow("4.6.1 with the highest build is too old") << 4 << 6 << 1 << 65535 << false;
    QTest::newRow("4.6.3") << 4 << 6 << 3 << 0 << true;
    QTest::newRow("numeric, not textual: 4.10 is newer than 4.6") << 4 << 10 << 0 << 0 << true;
    QTest::newRow("numeric, not textual: 10.0 is newer than 4.6") << 10 << 0 << 0 << 0 << true;
    QTest::newRow("a newer major with smaller parts") << 5 << 0 << 0 << 0 << true;
    QTest::newRow("an older minor with a larger patch") << 4 << 5 << 99 << 0 << false;
    QTest::newRow("an older major with larger parts") << 3 << 99 << 99 << 99 << false;
    QTest::newRow("no version at all") << 0 << 0 << 0 << 0 << false;
}

void TestCore::versionComparison()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(int, build);
    QFETCH(bool, supported);
    platform::FileVersion version;
    version.major = quint16(major);
    version.minor = quint16(minor);
    version.patch = quint16(patch);
    version.build = quint16(build);
    QCOMPARE(BaseCampLookup::isSupportedVersion(version), supported);
}

void TestCore::readMapInfo_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("version");

    const QByteArray garmin = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
                              "  <Name>Norvanta Canada</Name>\n  <ID>1234</ID>\n"
                              "  <SubProduct><Name>Norvanta Canada 2024.10</Name><ID>1</ID></SubProduct>\n"
                              "</MapProduct>\n";
    QTest::newRow("real-looking, namespace and BOM") << garmin << 1234 << "2024.10";
    QTest::newRow("ID with letters") << QByteArray("<M><ID>12a</ID><SubProduct><Name>Map 2025</Name></SubProduct></M>")
                                     << -1 << "2025";
    QTest::newRow("ID with spaces") << QByteArray("<M><ID> 77 </ID></M>") << 77 << "";
    QTest::newRow("negative ID is none") << QByteArray("<M><ID>-7</ID></M>") << -1 << "";
    QTest::newRow("no ID, name without digits")
        << QByteArray("<M><SubProduct><Name>Norvanta Topo</Name></SubProduct></M>") << -1 << "";
    QTest::newRow("three parts, any separator")
        << QByteArray("<M><ID>5</ID><SubProduct><Name>Topo 2024-3 r7 x</Name></SubProduct></M>") << 5 << "2024";
    QTest::newRow("three dotted parts")
        << QByteArray("<M><ID>5</ID><SubProduct><Name>Topo v24.2.1.9</Name></SubProduct></M>") << 5 << "24.2.1";
    QTest::newRow("ID of a sub-product is not the map's")
        << QByteArray("<M><SubProduct><ID>9</ID><Name>x 1</Name></SubProduct></M>") << -1 << "1";
    QTest::newRow("not XML") << QByteArray("this is not xml <") << -1 << "";
    QTest::newRow("empty file") << QByteArray() << -1 << "";
}

void TestCore::readMapInfo()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, id);
    QFETCH(QString, version);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Info.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    QCOMPARE(Core::readMapId(path), id);
    QCOMPARE(Core::readMapVersion(path), QVersionNumber::fromString(version));
}

void TestCore::readMapInfoOfMissingFile()
{
    QCOMPARE(Core::readMapId(QStringLiteral("/nonexistent/Info.xml")), -1);
    QVERIFY(Core::readMapVersion(QStringLiteral("/nonexistent/Info.xml")).isNull());
}

void TestCore::installedMapFolders()
{
    TempHome home;
    Core* core = Core::instance();
    core->refreshInstalledMapFolders();
    QVERIFY2(core->installedMapFolders().isEmpty(), "a missing map folder gives an empty list");

    const QString maps = Core::garminMapsPath();
    QVERIFY2(maps.startsWith(home.path()), qPrintable(maps));
    QVERIFY(maps.endsWith(QLatin1String("Garmin/Maps")));
    for (const char* name : { "Norvanta Canada", "norvanta-topo", "NORVANTA", "Other Map", ".Norvanta hidden",
                              "CartavoltaDownloads", "XNorvanta" })
        QVERIFY(QDir().mkpath(maps + QLatin1Char('/') + QLatin1String(name)));
    QFile stray(maps + QStringLiteral("/Norvanta.txt"));
    QVERIFY(stray.open(QIODevice::WriteOnly));

    core->refreshInstalledMapFolders();
    QStringList found = core->installedMapFolders();
    found.sort();
    QCOMPARE(found, QStringList({ "NORVANTA", "Norvanta Canada", "norvanta-topo" }));
}

void TestCore::mapInfoFiles()
{
    TempHome home;
    const QString maps = Core::garminMapsPath();
    TempHome::addMapFolder(QStringLiteral("Norvanta Canada"), QStringLiteral("1234"), QStringLiteral("Canada 2024.10"));
    TempHome::addMapFolder(QStringLiteral("Other Map"), QStringLiteral("1"), QStringLiteral("Other 1"));
    TempHome::addMapFolder(QStringLiteral("CartavoltaDownloads/Norvanta Staged"), QStringLiteral("1234"),
                           QStringLiteral("Canada 2025.1"));
    // The name is matched without regard to case, below any depth.
    const QString deep = maps + QStringLiteral("/Norvanta Topo/sub/dir");
    QVERIFY(QDir().mkpath(deep));
    TempHome::writeInfoXml(deep + QStringLiteral("/INFO.XML"), QStringLiteral("5"), QStringLiteral("Topo 3"));

    QStringList all = Core::findMapInfoFiles(maps);
    all.sort();
    QCOMPARE(all.size(), 3);
    QVERIFY(all.at(0).endsWith(QLatin1String("CartavoltaDownloads/Norvanta Staged/Info.xml")));
    QVERIFY(all.at(1).endsWith(QLatin1String("Norvanta Canada/Info.xml")));
    QVERIFY(all.at(2).endsWith(QLatin1String("Norvanta Topo/sub/dir/INFO.XML")));

    QStringList installed = Core::installedMapInfoFiles();
    installed.sort();
    QCOMPARE(installed, QStringList({ all.at(1), all.at(2) }));
}

void TestCore::mapInfoFilesAreReadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder named Info.xml") << "folder";
    QTest::newRow("a link to nowhere") << "dangling link";
    QTest::newRow("a link to a folder") << "folder link";
    QTest::newRow("a file that cannot be read") << "unreadable";
}

// Only a description that can be read makes its folder a map folder: anything else of that name
// leaves the folder out of the installed maps, the version read and the installation alike.
void TestCore::mapInfoFilesAreReadableFiles()
{
    QFETCH(QString, kind);
    TempHome home;
    const QString maps = Core::garminMapsPath();
    TempHome::addMapFolder(QStringLiteral("Norvanta East"), QStringLiteral("100"), QStringLiteral("East 2025.1"));
    const QString west = maps + QStringLiteral("/Norvanta West");
    QVERIFY(QDir().mkpath(west));
    const QString info = west + QStringLiteral("/Info.xml");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(info));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(west + QStringLiteral("/gone.xml"), info));
    } else if (kind == QLatin1String("folder link")) {
        QVERIFY(QDir().mkpath(west + QStringLiteral("/tiles")));
        QVERIFY(QFile::link(west + QStringLiteral("/tiles"), info));
    } else {
        TempHome::writeInfoXml(info, QStringLiteral("200"), QStringLiteral("West 2025.1"));
        QVERIFY(QFile::setPermissions(info, QFileDevice::WriteOwner));
        if (QFileInfo(info).isReadable())
            QSKIP("this user reads every file");
    }

    const QStringList found = Core::installedMapInfoFiles();
    QCOMPARE(found.size(), 1);
    QVERIFY(found.first().endsWith(QLatin1String("/Norvanta East/Info.xml")));
    QCOMPARE(Core::findMapInfoFiles(maps), found);
}

void TestCore::mapInfoFilesIgnoreThePathAboveTheFolder_data()
{
    QTest::addColumn<QString>("userName");
    QTest::newRow("a user named like the vendor") << "Norvanta";
    QTest::newRow("the vendor's name inside a longer name") << "Jo Norvanta-Fan";
    QTest::newRow("a user named like the staging folder") << "CartavoltaDownloads";
}

// Only the path below the searched folder tells a map of the vendor: the home folder's name
// must neither make another vendor's map count nor hide the vendor's own.
void TestCore::mapInfoFilesIgnoreThePathAboveTheFolder()
{
    QFETCH(QString, userName);
    TempHome home(userName);
    QVERIFY(Core::garminMapsPath().contains(userName));
    TempHome::addMapFolder(QStringLiteral("Norvanta Canada"), QStringLiteral("1234"), QStringLiteral("Canada 2024.10"));
    TempHome::addMapFolder(QStringLiteral("Other Map"), QStringLiteral("1234"), QStringLiteral("Other 1"));
    TempHome::addMapFolder(QStringLiteral("CartavoltaDownloads/Other Staged"), QStringLiteral("1234"),
                           QStringLiteral("Other 2"));

    const QStringList found = Core::findMapInfoFiles(Core::garminMapsPath());
    QCOMPARE(found.size(), 1);
    QVERIFY(found.first().endsWith(QLatin1String("/Norvanta Canada/Info.xml")));
    QCOMPARE(Core::installedMapInfoFiles(), found);
}

void TestCore::detectBaseCamp_data()
{
    QTest::addColumn<QString>("x86Version");    // empty: not installed there
    QTest::addColumn<QString>("plainVersion");
    QTest::addColumn<bool>("mapInstallFolder");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("programs");      // the folder the commands name
    QTest::newRow("4.6.2 accepted") << "4.6.2.0" << "" << true << true << "Program Files (x86)";
    QTest::newRow("4.6.2.x counts as 4.6.2") << "4.6.2.9999" << "" << true << true << "Program Files (x86)";
    QTest::newRow("4.6.1 refused") << "4.6.1.65535" << "" << true << false << "";
    QTest::newRow("newer minor accepted") << "4.7.0.0" << "" << false << true << "Program Files (x86)";
    QTest::newRow("only in Program Files") << "" << "4.6.2.0" << true << true << "Program Files";
    QTest::newRow("old (x86) hides a new one") << "4.5.0.0" << "4.8.0.0" << true << false << "";
    QTest::newRow("not installed") << "" << "" << false << false << "";
}

void TestCore::detectBaseCamp()
{
    QFETCH(QString, x86Version);
    QFETCH(QString, plainVersion);
    QFETCH(bool, mapInstallFolder);
    QFETCH(bool, found);
    QFETCH(QString, programs);

    TempHome home;
    const QString driveC = home.winePrefix() + QStringLiteral("/drive_c/");
    const auto install = [&](const QString& folder, const QString& version) {
        if (version.isEmpty())
            return;
        const QVersionNumber v = QVersionNumber::fromString(version);
        QVERIFY(PeFixture::write(driveC + folder + QStringLiteral("/Garmin/BaseCamp/BaseCamp.exe"),
                                 quint16(v.segmentAt(0)), quint16(v.segmentAt(1)), quint16(v.segmentAt(2)),
                                 quint16(v.segmentAt(3))));
        const QString garmin = driveC + folder + QStringLiteral("/Garmin/");
        if (mapInstallFolder)
            QVERIFY(QDir().mkpath(garmin + QStringLiteral("MapInstall")));
    };
    install(QStringLiteral("Program Files (x86)"), x86Version);
    install(QStringLiteral("Program Files"), plainVersion);
    if (mapInstallFolder && !programs.isEmpty()) {
        QFile mapInstall(driveC + programs + QStringLiteral("/Garmin/MapInstall/MapInstall.exe"));
        QVERIFY(mapInstall.open(QIODevice::WriteOnly));
    }

    QCOMPARE(Core::instance()->detectBaseCamp(), found);
    // The service object keeps the commands of its first detection; the lookup finds them anew.
    const std::optional<BaseCampLookup::Commands> commands = BaseCampLookup::find();
    QCOMPARE(commands.has_value(), found);
    if (!found)
        return;
    const QString garmin = driveC + programs + QStringLiteral("/Garmin/");
    QCOMPARE(commands->baseCamp, QStringLiteral("\"%1BaseCamp/BaseCamp.exe\"").arg(garmin));
    QCOMPARE(commands->mapInstall, mapInstallFolder ? QStringLiteral("\"%1MapInstall/MapInstall.exe\"").arg(garmin)
                                                    : QStringLiteral("\"%1MapInstall.exe\"").arg(garmin));
}

void TestCore::detectBaseCampKeepsFirstCommands()
{
    Core* core = Core::instance();
    QString first;
    {
        TempHome home;
        const QString driveC = home.winePrefix() + QStringLiteral("/drive_c/");
        QVERIFY(PeFixture::write(driveC + QStringLiteral("Program Files/Garmin/BaseCamp/BaseCamp.exe"), 4, 6, 2, 0));
        QVERIFY(core->detectBaseCamp());
        first = core->baseCampCommand();
        QVERIFY(!first.isEmpty());
    }
    TempHome other;
    QVERIFY(other.addBaseCamp(4, 7, 0));
    QVERIFY(core->detectBaseCamp());
    QCOMPARE(core->baseCampCommand(), first);
}

void TestCore::productInfoOwnership()
{
    Core* core = Core::instance();
    auto* info = new ProductInfo;
    core->setProductInfo(info);
    core->setProductInfo(info); // the same object again must not be deleted
    QCOMPARE(core->productInfo(), info);
    QVERIFY(core->productInfo()->productName().isEmpty()); // still a live object (ASan would tell)
    core->setProductInfo(new ProductInfo);
    QVERIFY(core->productInfo() != nullptr);
    core->setProductInfo(nullptr);
    QCOMPARE(core->productInfo(), nullptr);
}

void TestCore::mainWindowAbsentWhenNothingShown()
{
    QWidget window;
    window.setObjectName(QStringLiteral("MainWindow"));
    QCOMPARE(Core::mainWindow(), nullptr);
    window.show();
    QCOMPARE(Core::mainWindow(), &window);
    window.hide();
    QCOMPARE(Core::mainWindow(), nullptr);
}

void TestCore::acceptedUrl_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("result");
    const QString fallback = QStringLiteral("https://vendor.example/api/v2/");
    QTest::newRow("unset") << "" << fallback;
    QTest::newRow("https") << "https://other.example/api/v2/" << "https://other.example/api/v2/";
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/api/v2/" << "http://127.0.0.1:8080/api/v2/";
    QTest::newRow("http on localhost") << "http://localhost:1234/" << "http://localhost:1234/";
    QTest::newRow("http on ::1") << "http://[::1]:1234/" << "http://[::1]:1234/";
    QTest::newRow("plain http elsewhere") << "http://other.example/api/v2/" << fallback;
    QTest::newRow("http on a look-alike host") << "http://127.0.0.1.evil.example/" << fallback;
    QTest::newRow("another scheme") << "ftp://other.example/" << fallback;
    QTest::newRow("file") << "file:///etc/passwd" << fallback;
    QTest::newRow("no host") << "https:///path" << fallback;
    QTest::newRow("credentials in the address") << "https://user:secret@other.example/" << fallback;
    QTest::newRow("garbage") << "not a url" << fallback;
}

void TestCore::acceptedUrl()
{
    QFETCH(QString, candidate);
    QFETCH(QString, result);
    QCOMPARE(Settings::acceptedUrl(candidate, QUrl(QStringLiteral("https://vendor.example/api/v2/")), "TEST_URL")
                 .toString(),
             result);
}

QTEST_MAIN(TestCore)
#include "tst_core.moc"
