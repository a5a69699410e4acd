/*
 * Drives the wizard's window through the installation of the companion program, with real
 * downloads from local servers and a recorder that catches the installer's start. A test publishes
 * an installer, queues its answers to the popups, and only then takes the step that brings them
 * up. Afterwards it checks the page reached, the popups recorded, the file in the download folder
 * and the requests the server counted. Tests that go through openDownloadPage find the offer as
 * popup record 0, so their own popups begin at index 1. Rig and recorder are made anew for each
 * test.
 */
#include "app/popupdialog.h"
#include "app/startup.h"
#include "bindmount.h"
#include "core/core.h"
#include "faultserver.h"
#include "filecontent.h"
#include "flowrig.h"
#include "programexit.h"
#include "pefixture.h"
#include "productrun.h"
#include "winerecorder.h"
#include "zipfixture.h"
#include "transfer/filedownload.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The path below /files/ under which the catalogue serves the installer; installerGets looks for
// the same path in the log.
const QString InstallerFile = QStringLiteral("basecamp/BaseCampInstaller.exe");

// The wizard saves under this fixed name whatever the address ends in: failedDownload serves
// "/install.exe" and still finds the file here.
QString installerPath()
{
    return TempHome::downloadFolder() + QStringLiteral("/install_basecamp.exe");
}

// Holds just what the way to the installer needs. The whole run adds version numbers, a map and
// GPS data to it.
QJsonObject pcProduct(const QString& installerUrl, const QString& md5)
{
    return QJsonObject { { QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps") },
                         { QStringLiteral("format"), QStringLiteral("PC") },
                         { QStringLiteral("basecamp_pc_download"), installerUrl },
                         { QStringLiteral("basecamp_pc_md5"), md5 } };
}

}

// A PC product without BaseCamp: the offer, the installer's download into the download folder,
// its digest check, its start through the platform launcher, and the way on to closing Garmin's
// programs; the free-space loop, a corrupt installer and a failed download.
class TestCompanionBaseCamp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installerDownloadedCheckedAndStarted_data();
    void installerDownloadedCheckedAndStarted();
    void tooLittleSpaceAsksAgainUntilThereIsRoom();
    void corruptInstallerIsDownloadedAgainFromTheStart();
    void corruptInstallerEveryTimeOffersAWayOut();
    void failedDownload_data();
    void failedDownload();
    void unwritableDownloadFolder();
    void continueLeadsOnWhateverTheInstallerDid();
    // The whole wizard, every page real: BaseCamp installed on the way, the GPS data at the end.
    void wholeRunFromTheLanguagePageToTheEnd();

private:
    // From the lookup through "Garmin BaseCamp Required" to the download page.
    QWidget* openDownloadPage(const QJsonObject& product);
    // Counts GET requests only, and only those to the rig's own service, not to a FaultServer.
    int installerGets() const;

    std::unique_ptr<FlowRig> m_rig;
    std::unique_ptr<WineRecorder> m_wine;
    // The good installer: its bytes are served, its digest goes into the product, and the saved
    // file is compared with it.
    QByteArray m_installer;
};

void TestCompanionBaseCamp::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestCompanionBaseCamp::init()
{
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(QDir().mkpath(TempHome::downloadFolder()));
    // Guards the user's real files: the tests write to and replace files in the download folder,
    // so it has to lie inside the rig's temporary home.
    QVERIFY2(TempHome::downloadFolder().startsWith(m_rig->home().path()), qPrintable(TempHome::downloadFolder()));
    QVERIFY(m_rig->isServing());
    // The recorder is in place before the window opens, so no start made by the wizard can get
    // past it.
    m_wine = std::make_unique<WineRecorder>();
    QVERIFY(m_wine->isValid());
    m_rig->openWindow();
    m_installer = PeFixture::build(4, 7, 0, 0);
}

void TestCompanionBaseCamp::cleanup()
{
    // An answer still queued means that a popup the test expected never came.
    QCOMPARE(m_rig->popups().pending(), 0);
    // The window goes first, while the recorder is still there to catch a late start.
    m_rig.reset();
    m_wine.reset();
}

// Returns null when the flow takes another way, since Qt's check macros cannot be used in a
// function that returns a value. Callers must check the result before using the page.
QWidget* TestCompanionBaseCamp::openDownloadPage(const QJsonObject& product)
{
    QWidget* firmware = ProductRun::lookUp(m_rig->window(), m_rig->catalogue(), product);
    if (!firmware)
        return nullptr;
    // Queued before the click, because the click is what brings up the popup.
    m_rig->popups().press(PopupAnswerer::Right);  // NEXT: download BaseCamp
    QTest::mouseClick(button(firmware, "NextButton"), Qt::LeftButton);
    if (m_rig->popups().records().isEmpty() || m_rig->popups().records().first().header != QLatin1String("GARMIN BASECAMP REQUIRED"))
        return nullptr;
    if (m_rig->window().currentPageName() != QLatin1String("DownloadBaseCampPage"))
        return nullptr;
    return m_rig->window().currentPage();
}

int TestCompanionBaseCamp::installerGets() const
{
    // The opening quote and the method are part of the search text, which keeps HEAD requests for
    // the same file out of the count.
    const QString request = QStringLiteral("\"GET /files/") + InstallerFile;
    int gets = 0;
    for (const QString& line : m_rig->service().logLines())
        gets += line.contains(request) ? 1 : 0;
    return gets;
}

void TestCompanionBaseCamp::installerDownloadedCheckedAndStarted_data()
{
    QTest::addColumn<QByteArray>("earlierFile");  // in the download folder before; empty: none
    QTest::addColumn<bool>("upperCaseDigest");    // the vendor writes the digest in capitals
    QTest::newRow("no earlier installer") << QByteArray() << false;
    // If the old file were overwritten without being cut to length, its surplus "x" bytes would
    // remain after the installer and the comparison of contents would fail.
    QTest::newRow("a longer earlier installer is replaced") << QByteArray(200000, 'x') << false;
    QTest::newRow("the digest in capitals is the same digest") << QByteArray() << true;
}

void TestCompanionBaseCamp::installerDownloadedCheckedAndStarted()
{
    QFETCH(QByteArray, earlierFile);
    QFETCH(bool, upperCaseDigest);
    // The earlier file is closed at the end of this block, so its bytes are on disk before the
    // wizard starts on the same path.
    if (!earlierFile.isEmpty()) {
        QFile earlier(installerPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(earlierFile);
    }
    const QString address = m_rig->catalogue().addFile(InstallerFile, m_installer);
    const QString digest = TestCatalogue::md5Of(m_installer);
    QWidget* page = openDownloadPage(pcProduct(address, upperCaseDigest ? digest.toUpper() : digest));
    QVERIFY(page);
    QVERIFY(page->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text().contains(QStringLiteral("Downloading Garmin BaseCamp...")));
    // Checked right after the page opens, before any progress has been reported.
    QVERIFY(!page->findChild<QLabel*>(QStringLiteral("DownloadedLabel"))->isVisible());

    QVERIFY(m_rig->window().waitForPage(PageId::InstallBaseCampPage));
    QCOMPARE(m_rig->popups().records().size(), 1);  // only the offer
    QCOMPARE(fileContent(installerPath()), m_installer);
    // The start is only seen once the recorder has noted it, so wait for it before comparing. The
    // list must then hold exactly one call, with the installer's path.
    QVERIFY(m_wine->waitForCalls(1));
    QCOMPARE(m_wine->calls(), QStringList { installerPath() });

    QWidget* install = m_rig->window().currentPage();
    QCOMPARE(button(install, "ContinueButton")->text(), QStringLiteral("CONTINUE \u227B"));
    QCOMPARE(button(install, "ContinueButton")->height(), 65);
    QTest::mouseClick(button(install, "ContinueButton"), Qt::LeftButton);
    // No wait is needed here: the click changes the page before it returns.
    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId::CloseGarminPage));
    // The wizard leaves the installer where the page's text says it is.
    QVERIFY(QFile::exists(installerPath()));
}

void TestCompanionBaseCamp::tooLittleSpaceAsksAgainUntilThereIsRoom()
{
    // Announced larger than a third of what the volume for programs has free: the space test
    // fails for real. The catalogue is read on every request, so the size can shrink meanwhile.
    const QString applications = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation).value(0);
    const qint64 available = FileDownload::bytesAvailableAt(applications);
    QVERIFY(available > 0);
    // With 90 GiB free the file is announced as 31 GiB, and three times that is 93 GiB, more than
    // there is. The extra GiB keeps the size over the limit even if some space is freed while the
    // test runs.
    const QString address = m_rig->catalogue().addFileOfSize(InstallerFile, available / 3 + (qint64(1) << 30));
    // The digest is already that of the small installer, which takes the large file's place before
    // anything is downloaded.
    QWidget* page = openDownloadPage(pcProduct(address, TestCatalogue::md5Of(m_installer)));
    QVERIFY(page);

    const QString spaceMessage = QStringLiteral("Not enough free space on main drive for download and installation.");
    int getsWhileRefused = -1;
    // The first BACK changes nothing, so the second check has to refuse as well. Only the second
    // popup's handler swaps the file, before it presses the button that starts the third check.
    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().handle([&](PopupDialog* dialog) {
        getsWhileRefused = installerGets();
        m_rig->catalogue().addFile(InstallerFile, m_installer);  // the user has made room
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(m_rig->popups().waitForAnswered(3));
    // Record 0 is the offer; 1 and 2 are the two refusals, which must look the same.
    for (int i = 1; i <= 2; ++i) {
        const PopupRecord& shown = m_rig->popups().records().at(i);
        QCOMPARE(shown.header, QStringLiteral("ERROR"));
        QCOMPARE(shown.text, spaceMessage);
        QCOMPARE(shown.leftButton, QString());
        QCOMPARE(shown.rightButton, QStringLiteral("\u227A BACK"));
    }
    // The wizard must refuse on the announced size alone, without a GET. The starting value of -1
    // would show that the handler never ran.
    QCOMPARE(getsWhileRefused, 0);
    QVERIFY(m_rig->window().waitForPage(PageId::InstallBaseCampPage));
    QCOMPARE(m_rig->popups().records().size(), 3);
    QCOMPARE(fileContent(installerPath()), m_installer);
}

void TestCompanionBaseCamp::corruptInstallerIsDownloadedAgainFromTheStart()
{
    // Longer than the good one: a second attempt that did not start from byte 0 leaves its tail.
    const QByteArray damaged = m_installer + QByteArray(4096, '\0');
    const QString address = m_rig->catalogue().addFile(InstallerFile, damaged);
    QWidget* page = openDownloadPage(pcProduct(address, TestCatalogue::md5Of(m_installer)));
    QVERIFY(page);

    QString infoWhileAsking;
    int barMaximumWhileAsking = -1;
    // Text and bar are read while the popup is open, because the retry changes them. The good
    // installer is put in place before BACK is pressed, so that the second download gets it.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        infoWhileAsking = page->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
        barMaximumWhileAsking = page->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->maximum();
        m_rig->catalogue().addFile(InstallerFile, m_installer);
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(m_rig->window().waitForPage(PageId::InstallBaseCampPage));

    QCOMPARE(m_rig->popups().records().size(), 2);
    const PopupRecord& corrupt = m_rig->popups().records().at(1);
    QCOMPARE(corrupt.header, QStringLiteral("ERROR"));
    QCOMPARE(corrupt.text, QStringLiteral("The downloaded installer is corrupt."));
    QCOMPARE(corrupt.leftButton, QString());
    QCOMPARE(corrupt.rightButton, QStringLiteral("\u227A BACK"));
    QCOMPARE(infoWhileAsking, QStringLiteral("Verifying downloaded installer..."));
    // A maximum of 0 makes a QProgressBar show a busy indicator, as suits a check of unknown
    // length.
    QCOMPARE(barMaximumWhileAsking, 0);
    QCOMPARE(fileContent(installerPath()), m_installer);
    // The log may trail the download by a moment, so the count is retried until both requests are
    // in it.
    QTRY_COMPARE(installerGets(), 2);
}

// The vendor serves a wrong installer every time: the popup comes back, and from the third time
// on it offers EXIT beside BACK, which ends the program.
void TestCompanionBaseCamp::corruptInstallerEveryTimeOffersAWayOut()
{
    // The four extra bytes give the file another digest than the one in the product, and nothing
    // replaces it during the test, so each attempt fails.
    const QString address = m_rig->catalogue().addFile(InstallerFile, m_installer + "tail");
    QWidget* page = openDownloadPage(pcProduct(address, TestCatalogue::md5Of(m_installer)));
    QVERIFY(page);
    // The offer is already recorded, so this is 1 and the list taken from here on holds only the
    // popups about the corrupt file.
    const int before = int(m_rig->popups().records().size());
    m_rig->popups().press(PopupAnswerer::Right);  // BACK: download again
    m_rig->popups().press(PopupAnswerer::Right);  // BACK
    m_rig->popups().press(PopupAnswerer::Left);   // EXIT
    // Runs the event loop until the program asks to end, which the third popup's EXIT must bring
    // about with exit code 0.
    QCOMPARE(runUntilProgramEnds(30000), 0);

    const QList<PopupRecord> shown = m_rig->popups().records().mid(before);
    QCOMPARE(shown.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(shown.at(i).text, QStringLiteral("The downloaded installer is corrupt."));
        QCOMPARE(shown.at(i).rightButton, QStringLiteral("\u227A BACK"));
        QCOMPARE(shown.at(i).leftButton, i < 2 ? QString() : QStringLiteral("EXIT"));
    }
    // The first download and one for each BACK; EXIT must not start another.
    QCOMPARE(installerGets(), 3);
}

void TestCompanionBaseCamp::failedDownload_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("next");
    // Giving up on the installer does not end the wizard: NO leads on to the map's own page, past
    // the installation page.
    QTest::newRow("NO gives up") << int(PopupAnswerer::Left) << int(PageId::MajorReleaseAvailablePage);
    QTest::newRow("YES downloads again") << int(PopupAnswerer::Right) << int(PageId::InstallBaseCampPage);
}

void TestCompanionBaseCamp::failedDownload()
{
    QFETCH(int, answer);
    QFETCH(int, next);
    // The first GET is cut off after a few bytes; HEAD and later GETs are served plainly.
    FaultServer server;
    QVERIFY(server.start());
    const qint64 size = 300000;
    server.setRoute(QStringLiteral("/install.exe"), FaultServer::Route::ofSize(size).dropping(1000).faultyFor(1));
    // The product points at the FaultServer, not at the rig's catalogue, and the digest is that of
    // the complete pattern the server sends.
    QWidget* page = openDownloadPage(
        pcProduct(server.url(QStringLiteral("/install.exe")).toString(), TestCatalogue::md5Of(FaultServer::pattern(size))));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Button(answer));
    QVERIFY(m_rig->window().waitForPage(PageId(next)));
    QCOMPARE(m_rig->popups().records().size(), 2);
    const PopupRecord& failed = m_rig->popups().records().at(1);
    QCOMPARE(failed.header, QStringLiteral("ERROR"));
    QCOMPARE(failed.text, QStringLiteral("Download failed. Would you like to try again?"));
    QCOMPARE(failed.leftButton, QStringLiteral("NO"));
    QCOMPARE(failed.rightButton, QStringLiteral("YES"));
    // Only after YES is there a finished file to look at. The two GETs are the cut one and the
    // retry, and the saved file must match the whole pattern, with nothing doubled or missing
    // where the first attempt broke off.
    if (PageId(next) == PageId::InstallBaseCampPage) {
        QCOMPARE(server.count("GET", QStringLiteral("/install.exe")), 2);
        QCOMPARE(fileContent(installerPath()), FaultServer::pattern(size));
        QVERIFY(m_wine->waitForCalls(1));
    }
}

// A download folder that takes no file: the user hears which folder and why, not that a
// download failed that never started; YES once it takes files again downloads the installer.
void TestCompanionBaseCamp::unwritableDownloadFolder()
{
    const QString downloads = TempHome::downloadFolder();
    QVERIFY(QDir().mkpath(downloads));
    // Mounting the folder read-only onto itself stops root too, whom permission bits would not.
    // Where mounting is not allowed the test is skipped.
    auto readOnly = std::make_unique<BindMount>(downloads, downloads, BindMount::Access::ReadOnly);
    if (!readOnly->isMounted())
        QSKIP(qPrintable(QStringLiteral("a read-only folder for root needs a mount: ") + readOnly->errorString()));
    const QString address = m_rig->catalogue().addFile(InstallerFile, m_installer);
    QWidget* page = openDownloadPage(pcProduct(address, TestCatalogue::md5Of(m_installer)));
    QVERIFY(page);
    int getsDuringPopup = -1;
    m_rig->popups().handle([&](PopupDialog* dialog) {
        getsDuringPopup = installerGets();
        // The mount has to go before YES is pressed, or the retry would meet the same read-only
        // folder.
        readOnly.reset();
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(m_rig->window().waitForPage(PageId::InstallBaseCampPage));

    QCOMPARE(m_rig->popups().records().size(), 2);
    const PopupRecord& shown = m_rig->popups().records().at(1);
    QCOMPARE(shown.header, QStringLiteral("ERROR"));
    // The folder's path is escaped because the popup shows rich text; a "&" or "<" in it would
    // otherwise be read as markup. The reason after the file name is the system's own text for the
    // error.
    QCOMPARE(shown.text, QStringLiteral("The folder <b>%1</b> could not be prepared for the download:<br/>"
                                        "install_basecamp.exe: Read-only file system<br/><br/>"
                                        "Would you like to try again?")
                             .arg(QDir::toNativeSeparators(downloads).toHtmlEscaped()));
    QCOMPARE(shown.leftButton, QStringLiteral("NO"));
    QCOMPARE(shown.rightButton, QStringLiteral("YES"));
    // The folder is tried before the server is asked for the file, so there is no GET during the
    // popup, and exactly one after YES.
    QCOMPARE(getsDuringPopup, 0);
    QCOMPARE(installerGets(), 1);
    QCOMPARE(fileContent(installerPath()), m_installer);
}

void TestCompanionBaseCamp::continueLeadsOnWhateverTheInstallerDid()
{
    // No installer in the download folder and no Wine to start it with.
    WineRecorder::makeUnavailable();
    // Jumps straight to the page, so neither a download nor a popup comes before it.
    QWidget* install = m_rig->window().goTo(PageId::InstallBaseCampPage);
    QCOMPARE(install->objectName(), QStringLiteral("InstallBaseCampPage"));
    // A start that fails gives no event to wait for, hence the fixed time. The page must still be
    // there afterwards, with no popup and no jump ahead.
    QTest::qWait(300);  // the start was tried and came to nothing
    QCOMPARE(m_rig->window().currentPage(), install);
    QTest::mouseClick(button(install, "ContinueButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId::CloseGarminPage));
}

void TestCompanionBaseCamp::wholeRunFromTheLanguagePageToTheEnd()
{
    // The map is installed already, in the newest version: the run passes the status page.
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo Alps"), QStringLiteral("4101"),
                           QStringLiteral("Norvanta Topo Alps 2025.1.0"));
    QTemporaryDir scratch;
    const QString zip = scratch.filePath(QStringLiteral("data.zip"));
    QVERIFY(ZipFixture::write(zip, { { QStringLiteral("Huts/huts.gpx"), QByteArray("<gpx/>") } }));
    QJsonObject product = pcProduct(m_rig->catalogue().addFile(InstallerFile, m_installer), TestCatalogue::md5Of(m_installer));
    // Major 2025, minor 1 and update 0 equal the installed "2025.1.0", and the id 4101 ties the
    // product's map to the installed folder. With nothing newer on offer, the map's address is
    // never needed and no such file is published.
    product.insert(QStringLiteral("latest_version_major"), 2025);
    product.insert(QStringLiteral("latest_version_minor"), 1);
    product.insert(QStringLiteral("latest_version_update"), 0);
    product.insert(QStringLiteral("subproducts_PC"), QJsonArray { QJsonObject { { QStringLiteral("map"), QStringLiteral("/files/none.zip") },
                                                                                 { QStringLiteral("md5"), QString() },
                                                                                 { QStringLiteral("fid"), QJsonArray { 4101 } } } });
    product.insert(QStringLiteral("additional_gps_data_name"), QStringLiteral("Mountain huts"));
    product.insert(QStringLiteral("additional_gps_data_url"), m_rig->catalogue().addFile(QStringLiteral("huts.zip"), fileContent(zip)));
    m_rig->catalogue().addProduct(QStringLiteral("KEY-WHOLE"), product);

    // Waits up to 20 seconds for the page, since downloads and lookups lie between some of them.
    // The button is looked up only afterwards, on the page then shown. A wrong page or missing
    // button gives false, so the QVERIFY around the call names the step that failed.
    const auto click = [this](const char* buttonName, const char* onPage) {
        const bool there = QTest::qWaitFor([&] { return m_rig->window().currentPageName() == QLatin1String(onPage); }, 20000);
        QPushButton* target = button(m_rig->window().currentPage(), buttonName);
        if (!there || !target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    };
    // The three answers are used in the order the popups come up, the same order the headers are
    // compared in at the end.
    m_rig->popups().press(PopupAnswerer::Right);  // Garmin BaseCamp Required: NEXT
    m_rig->popups().press(PopupAnswerer::Left);   // Transfer To GPS: SKIP
    m_rig->popups().press(PopupAnswerer::Right);  // the GPS data: YES

    QVERIFY(click("EnglishButton", "ChooseLanguagePage"));
    QVERIFY(click("InstallUpdateButton", "InstallUpdateUninstallPage"));
    QVERIFY(click("NextButton", "HighSpeedConnectionRequiredPage"));
    QCOMPARE(m_rig->window().currentPageName(), QStringLiteral("ProductLookupPage"));
    auto* key = m_rig->window().currentPage()->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
    QTest::keyClicks(key, QStringLiteral("KEY-WHOLE"));
    // Return in the key field starts the lookup, so no button is pressed on this page.
    QTest::keyClick(key, Qt::Key_Return);
    QVERIFY(click("NextButton", "UpdateFirmwarePage"));
    // The download page is passed without a click: it moves on by itself once the installer is
    // checked.
    QVERIFY(m_rig->window().waitForPage(PageId::InstallBaseCampPage));
    QVERIFY(m_wine->waitForCalls(1));
    QCOMPARE(m_wine->calls().first(), installerPath());
    QVERIFY(click("ContinueButton", "InstallBaseCampPage"));
    QVERIFY(click("NextButton", "NoPCUpdatesAvailablePage"));
    QVERIFY(click("NextButton", "GPSDataExtractedPage"));
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));

    QStringList headers;
    for (const PopupRecord& shown : m_rig->popups().records())
        headers << shown.header;
    // The last header is the product's own name for its GPS data, in capitals. Comparing the whole
    // list also shows that no error popup came up on the way.
    QCOMPARE(headers, (QStringList { "GARMIN BASECAMP REQUIRED", "TRANSFER TO GPS", "MOUNTAIN HUTS" }));
    // The archive is unpacked into the download folder with its inner folder "Huts" kept.
    QCOMPARE(fileContent(TempHome::downloadFolder() + QStringLiteral("/Huts/huts.gpx")), QByteArray("<gpx/>"));
}

QTEST_MAIN(TestCompanionBaseCamp)
#include "tst_companionbasecamp.moc"
