/*
 * Drives the app's own window through the last pages of a run, inside a temporary home folder, and
 * judges the result by the popups recorded, the page reached and the files left on disk. A test
 * builds a ZIP archive, publishes it, puts its address into a product and opens the data page with
 * openDataPage(). It then queues the answers to the popups it expects and calls waitForPage(),
 * which lets the flow run to its end. The order matters: fixtures on disk and the archive come
 * first, answers before the wait, checks after it. The rig is new for each test, while the scratch
 * folder for archives is shared by them all.
 */
#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "failingdestination.h"
#include "faultserver.h"
#include "filecontent.h"
#include "flowrig.h"
#include "productrun.h"
#include "urlrecorder.h"
#include "zipfixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <memory>

namespace {

// Goes into the product and into the expected texts alike, so it can be changed here alone. It has
// no characters that need escaping in rich text; the markup test brings its own name for that.
const QString DataName = QStringLiteral("Hiking trails and huts");
// One fixed name for whatever archive a test publishes. Adding a file under it again replaces what
// the next download gets, which is how the retry tests change the answer between two attempts.
const QString ArchiveFile = QStringLiteral("gpsdata/trails.zip");

// The archive is stored under this fixed name, whatever the address calls it: here the service
// offers trails.zip.
QString archivePath()
{
    return TempHome::downloadFolder() + QStringLiteral("/additional_gps_data.zip");
}

// Every file below `folder`, as paths relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    // Only files are listed, hidden ones too, so an empty folder left behind doesn't show up here
    // and needs a check of its own.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator gives no dependable order. The sort is case-sensitive, so expected lists put
    // capitals first: "Trails/north.gpx" comes before "holiday.jpg".
    files.sort();
    return files;
}

// Makes the missing parent folders first, since opening a file does not. False means that a
// folder, the opening or a complete write failed; the file is closed on return, so the flow can
// read it at once.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What the user sees on a label, markup aside.
QString shownText(QWidget* page, const char* label)
{
    // Going through a document drops the tags and decodes the entities, so a sentence can be
    // compared even where part of it is bold. The label must exist on the page: the result of
    // findChild() is used unchecked.
    QTextDocument shown;
    shown.setHtml(page->findChild<QLabel*>(QLatin1String(label))->text());
    return shown.toPlainText();
}

// The archive of the ordinary case: a folder entry of its own, one file stored uncompressed, and
// files both in a folder and at the top level. corruptArchive() picks out huts.gpx by its index 3,
// so keep the order or change it there too.
const QList<ZipFixture::Entry>& goodEntries()
{
    static const QList<ZipFixture::Entry> entries {
        { QStringLiteral("Trails/"), {} },
        { QStringLiteral("Trails/north.gpx"), QByteArray("<gpx>north</gpx>\n").repeated(50) },
        { QStringLiteral("Trails/south.gpx"), QByteArray("<gpx>south</gpx>\n"), ZipFixture::Method::Stored },
        { QStringLiteral("huts.gpx"), QByteArray("<gpx>huts</gpx>\n").repeated(20) },
    };
    return entries;
}

}

// The additional GPS data at the end of a PC run: the offer, the download into the download
// folder, the unpacking there with its safety rules, and the ways on to the closing page.
class TestCompanionGpsData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test gives these three names a meaning: the first runs once before all tests, the other
    // two around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void withoutDataTheRunEndsWithoutAPopup();
    void offerSkipped();
    void dataUnpackedIntoTheDownloadFolder();
    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once for each row.
    void corruptArchive_data();
    void corruptArchive();
    void archiveWritesNothingOutsideTheDownloadFolder_data();
    void archiveWritesNothingOutsideTheDownloadFolder();
    void failedDownloadNamesTheData_data();
    void failedDownloadNamesTheData();
    void longNameShrunkInTheOfferHeader();
    void markupInTheNameIsShownAsText();
    void filesAlreadyThereAreKept_data();
    void filesAlreadyThereAreKept();
    void failedUnpackingKeepsTheUsersFiles();
    void folderOfTheArchivesNameIsKept();
    void fullDisk_data();
    void fullDisk();

private:
    // Looks the product up and opens the data page, as the end of the PC flow does.
    QWidget* openDataPage(const QJsonObject& product);
    // An empty address makes a product without additional data.
    QJsonObject product(const QString& archiveUrl, const QString& name = DataName) const;
    // Publishes the entries as an archive and returns its address, or an empty string if the
    // archive could not be written.
    QString zipOf(const QList<ZipFixture::Entry>& entries);

    // Null outside a running test, and so also while a _data slot fills its table.
    std::unique_ptr<FlowRig> m_rig;
    // Lies apart from the temporary home, so archives made here don't count among the files a test
    // finds there. It lives as long as the test object.
    QTemporaryDir m_scratch;
};

void TestCompanionGpsData::initTestCase()
{
    // The look belongs to the one application object that all tests share, so setting it once is
    // enough.
    setUpApplicationLook(*qApp);
    QVERIFY(m_scratch.isValid());
}

void TestCompanionGpsData::init()
{
    // The rig has to exist before the download folder is asked for, as that folder is expected to
    // lie in the rig's home.
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(QDir().mkpath(TempHome::downloadFolder()));
    // Stops a test before it writes or deletes in a real user's folder, should the download folder
    // not follow the temporary home.
    QVERIFY2(TempHome::downloadFolder().startsWith(m_rig->home().path()), qPrintable(TempHome::downloadFolder()));
    QVERIFY(m_rig->isServing());
    m_rig->openWindow();
}

void TestCompanionGpsData::cleanup()
{
    // An answer still queued means that a popup the test expected never came. The test fails here
    // even if the right page was reached.
    QCOMPARE(m_rig->popups().pending(), 0);
    m_rig.reset();
}

QJsonObject TestCompanionGpsData::product(const QString& archiveUrl, const QString& name) const
{
    return QJsonObject { { QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps") },
                         { QStringLiteral("format"), QStringLiteral("PC") },
                         { QStringLiteral("additional_gps_data_name"), name },
                         { QStringLiteral("additional_gps_data_url"), archiveUrl },
                         { QStringLiteral("additional_gps_data_instructions"), QStringLiteral("/gps-data-instructions") } };
}

QString TestCompanionGpsData::zipOf(const QList<ZipFixture::Entry>& entries)
{
    const QString zip = m_scratch.filePath(QStringLiteral("made.zip"));
    // The name is reused by each test, so an archive from an earlier one must not be taken for
    // this one if writing fails.
    QFile::remove(zip);
    if (!ZipFixture::write(zip, entries))
        return QString();
    // The content is read and handed over here, so made.zip may be overwritten afterwards.
    return m_rig->catalogue().addFile(ArchiveFile, fileContent(zip));
}

// Returns null if the product can't be looked up. The lookup comes first because the data page
// shows what the product found there offers. Callers queue their answers once this has returned
// and before they wait for the next page.
QWidget* TestCompanionGpsData::openDataPage(const QJsonObject& product)
{
    if (!ProductRun::lookUp(m_rig->window(), m_rig->catalogue(), product))
        return nullptr;
    return m_rig->window().goTo(PageId::DownloadGPSDataPage);
}

void TestCompanionGpsData::withoutDataTheRunEndsWithoutAPopup()
{
    QWidget* page = openDataPage(product(QString()));
    QCOMPARE(page->objectName(), QStringLiteral("DownloadGPSDataPage"));
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));
    // Two checks, because the records tell of popups that were dealt with, while a popup still
    // open is found only by asking for the running one.
    QVERIFY(m_rig->popups().records().isEmpty());
    QVERIFY(!PopupAnswerer::runningPopup());
}

void TestCompanionGpsData::offerSkipped()
{
    const QString address = zipOf(goodEntries());
    QWidget* page = openDataPage(product(address));
    // Starts as false so that the test also fails if the handler never runs. The handler sets it
    // to true, and one visible widget turns it back to false.
    bool pageEmptyBehindTheOffer = false;
    // Runs while the popup is open, the only time the page behind it can be looked at. A QVERIFY
    // in here would merely leave the lambda, so the finding is kept in a variable and checked
    // after the wait. The handler must press a button itself, or the flow stays at the popup.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        pageEmptyBehindTheOffer = true;
        for (const char* name : { "PictureLabel", "InfoLabel", "ProgressBar", "DownloadedLabel", "TimeLabel" })
            pageEmptyBehindTheOffer &= !page->findChild<QWidget*>(QLatin1String(name))->isVisible();
        dialog->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"))->click();
    });
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));

    QCOMPARE(m_rig->popups().records().size(), 1);
    const PopupRecord& offer = m_rig->popups().records().first();
    QCOMPARE(offer.header, DataName.toUpper());
    // The recorded text is the markup given to the popup, not what it looks like, hence the <b>
    // tags.
    QCOMPARE(offer.text, QStringLiteral("Your map comes with <b>%1</b>. Would you like to download them to your PC?").arg(DataName));
    QCOMPARE(offer.leftButton, QStringLiteral("SKIP"));
    QCOMPARE(offer.rightButton, QStringLiteral("YES"));
    QVERIFY(pageEmptyBehindTheOffer);
    // SKIP must leave no trace: neither unpacked files nor the archive.
    QVERIFY(filesBelow(TempHome::downloadFolder()).isEmpty());
}

void TestCompanionGpsData::dataUnpackedIntoTheDownloadFolder()
{
    // Something the user keeps in the download folder stays as it is.
    QFile kept(TempHome::downloadFolder() + QStringLiteral("/holiday.jpg"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("jpeg");
    kept.close();

    QWidget* page = openDataPage(product(zipOf(goodEntries())));
    QVERIFY(page);
    m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(m_rig->window().waitForPage(PageId::GPSDataExtractedPage));

    // Only the offer was shown: a download and unpacking that succeed ask nothing more.
    QCOMPARE(m_rig->popups().records().size(), 1);
    QCOMPARE(filesBelow(TempHome::downloadFolder()),
             (QStringList { "Trails/north.gpx", "Trails/south.gpx", "holiday.jpg", "huts.gpx" }));
    for (const ZipFixture::Entry& entry : goodEntries()) {
        // Folder entries have no content to compare; their files prove that the folder was made.
        if (!entry.path.endsWith(QLatin1Char('/')))
            QCOMPARE(fileContent(TempHome::downloadFolder() + QLatin1Char('/') + entry.path), entry.content);
    }
    QVERIFY2(!QFile::exists(archivePath()), "the archive goes once it is unpacked");

    QWidget* extracted = m_rig->window().currentPage();
    const QString info = extracted->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
    QVERIFY2(info.contains(QStringLiteral("font-weight:600;\">%1</span> was successfully extracted to your Downloads "
                                          "folder on your PC.").arg(DataName)),
             qPrintable(info));
    // holiday.jpg shares its name with no entry of the archive, so the sentence about kept files
    // must not appear.
    QVERIFY2(!info.contains(QStringLiteral("already in your Downloads folder")), qPrintable(info));
    // Has to exist before the click, so that the address is recorded when the page opens it.
    UrlRecorder browser;
    QTest::mouseClick(button(extracted, "HowToImportButton"), Qt::LeftButton);
    // The product gives the instructions as a path without a host; the page has to complete it
    // with the address of the service.
    QCOMPARE(browser.opened(), QList<QUrl> { m_rig->service().rootUrl().resolved(QUrl("gps-data-instructions")) });
    // Opening the instructions leaves the user on this page; only the next button moves on.
    QCOMPARE(m_rig->window().currentPage(), extracted);
    QTest::mouseClick(button(extracted, "NextButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId::ThankYouPage));
}

void TestCompanionGpsData::corruptArchive_data()
{
    QTest::addColumn<bool>("again");
    QTest::newRow("NO leaves the archive") << false;
    QTest::newRow("YES downloads again") << true;
}

void TestCompanionGpsData::corruptArchive()
{
    QFETCH(bool, again);
    const QString goodZip = m_scratch.filePath(QStringLiteral("good.zip"));
    QFile::remove(goodZip);
    QVERIFY(ZipFixture::write(goodZip, goodEntries()));
    const QByteArray good = fileContent(goodZip);
    // A ZIP archive keeps its central directory at the end, so the first half arrives as a
    // complete download but can't be read as an archive. This leads to the "corrupt" popup and not
    // to the one for a failed download.
    const QByteArray truncated = good.left(good.size() / 2);
    const QString address = m_rig->catalogue().addFile(ArchiveFile, truncated);
    QWidget* page = openDataPage(product(address));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    // Answers the second popup. The good archive has to be in place before the click, because YES
    // starts the new download.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        if (again)
            m_rig->catalogue().addFile(ArchiveFile, good);
        const char* name = again ? "RightPopupButton" : "LeftPopupButton";
        dialog->findChild<QPushButton*>(QLatin1String(name))->click();
    });
    QVERIFY(m_rig->window().waitForPage(again ? PageId::GPSDataExtractedPage : PageId::ThankYouPage));

    QCOMPARE(m_rig->popups().records().size(), 2);
    // Record 0 is the offer, record 1 the error.
    const PopupRecord& corrupt = m_rig->popups().records().at(1);
    QCOMPARE(corrupt.header, QStringLiteral("ERROR"));
    QCOMPARE(corrupt.text, QStringLiteral("The downloaded data is corrupt. Would you like to try downloading again?"));
    QCOMPARE(corrupt.leftButton, QStringLiteral("NO"));
    QCOMPARE(corrupt.rightButton, QStringLiteral("YES"));
    if (again) {
        QVERIFY(!QFile::exists(archivePath()));
        QCOMPARE(fileContent(TempHome::downloadFolder() + QStringLiteral("/huts.gpx")), goodEntries().at(3).content);
    } else {
        // After NO the download stays as it came, byte for byte.
        QCOMPARE(fileContent(archivePath()), truncated);
    }
}

// Each path would end up in the home, one level above the download folder.
// "Trails/../../escaped.gpx" enters Trails, goes back to the download folder and then up to the
// home, so a check of the first part of the path alone would miss it. The backslash row is to be
// refused on systems where a backslash is an ordinary character in a file name too.
void TestCompanionGpsData::archiveWritesNothingOutsideTheDownloadFolder_data()
{
    QTest::addColumn<QString>("hostilePath");  // "HOME" stands for the temporary home folder
    QTest::addColumn<QString>("target");        // where it would land, relative to the home
    QTest::newRow("climbs out") << "../escaped.gpx" << "escaped.gpx";
    QTest::newRow("climbs out from a folder") << "Trails/../../escaped.gpx" << "escaped.gpx";
    QTest::newRow("absolute") << "HOME/escaped.gpx" << "escaped.gpx";
    QTest::newRow("climbs out with backslashes") << "..\\escaped.gpx" << "escaped.gpx";
}

void TestCompanionGpsData::archiveWritesNothingOutsideTheDownloadFolder()
{
    QFETCH(QString, hostilePath);
    QFETCH(QString, target);
    // Done here and not in the table, because the rows are made before init() has created the
    // home.
    hostilePath.replace(QStringLiteral("HOME"), m_rig->home().path());
    // The home may already hold files of the running app, so only those added from here on are
    // judged.
    const QStringList homeBefore = filesBelow(m_rig->home().path());
    // The bad entry stands between two harmless ones, to show that nothing after it is unpacked
    // either.
    const QString address = zipOf({ { QStringLiteral("huts.gpx"), QByteArray("<gpx/>") },
                                    { hostilePath, QByteArray("written outside") },
                                    { QStringLiteral("after.gpx"), QByteArray("<gpx/>") } });
    QVERIFY(!address.isEmpty());
    QWidget* page = openDataPage(product(address));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().press(PopupAnswerer::Left);  // NO to downloading it again
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().size(), 2);
    QCOMPARE(m_rig->popups().records().at(1).text,
             QStringLiteral("The downloaded data is corrupt. Would you like to try downloading again?"));

    QVERIFY(!QFile::exists(m_rig->home().path() + QLatin1Char('/') + target));
    // Whatever is new in the home is inside the download folder.
    const QString downloads = QDir(m_rig->home().path()).relativeFilePath(TempHome::downloadFolder()) + QLatin1Char('/');
    for (const QString& file : filesBelow(m_rig->home().path())) {
        if (!homeBefore.contains(file))
            QVERIFY2(file.startsWith(downloads), qPrintable(file));
    }
    // One refused path condemns the whole archive: the entries after it are not written, and the
    // user is told that the data is corrupt.
    QVERIFY(!filesBelow(TempHome::downloadFolder()).contains(QStringLiteral("after.gpx")));
    QVERIFY(QFile::exists(archivePath()));
}

void TestCompanionGpsData::failedDownloadNamesTheData_data()
{
    QTest::addColumn<bool>("again");
    QTest::newRow("NO ends the run") << false;
    QTest::newRow("YES downloads again") << true;
}

void TestCompanionGpsData::failedDownloadNamesTheData()
{
    QFETCH(bool, again);
    const QString goodZip = m_scratch.filePath(QStringLiteral("good.zip"));
    QFile::remove(goodZip);
    QVERIFY(ZipFixture::write(goodZip, goodEntries()));
    // Used in place of the catalogue because the transfer itself has to break off. It must outlive
    // the wait, as YES sends a second request.
    FaultServer server;
    QVERIFY(server.start());
    FaultServer::Route route;
    route.body = fileContent(goodZip);
    // Well inside the archive: in the ZIP format the local headers of the four entries alone take
    // 4 x 30 bytes plus 47 for their names, 167 in all. One faulty GET means that the second
    // attempt gets the whole archive.
    route.dropAfter = 100;
    route.faultyGets = 1;
    server.setRoute(QStringLiteral("/trails.zip"), route);
    QWidget* page = openDataPage(product(server.url(QStringLiteral("/trails.zip")).toString()));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().press(again ? PopupAnswerer::Right : PopupAnswerer::Left);
    QVERIFY(m_rig->window().waitForPage(again ? PageId::GPSDataExtractedPage : PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().size(), 2);
    const PopupRecord& failed = m_rig->popups().records().at(1);
    QCOMPARE(failed.header, QStringLiteral("ERROR"));
    // The popup shows the text's line feed as a line break.
    QCOMPARE(failed.text, QStringLiteral("The download of <b>%1</b> failed.<br/>Would you like to try again?").arg(DataName));
    QCOMPARE(failed.leftButton, QStringLiteral("NO"));
    QCOMPARE(failed.rightButton, QStringLiteral("YES"));
    // The broken attempt and the good one. The count proves that YES really asked the server
    // again.
    if (again)
        QCOMPARE(server.count("GET", QStringLiteral("/trails.zip")), 2);
}

void TestCompanionGpsData::longNameShrunkInTheOfferHeader()
{
    const QString longName = QStringLiteral("Mountain huts, via ferrata routes and winter trails of the Eastern Alps");
    QWidget* page = openDataPage(product(zipOf(goodEntries()), longName));
    QVERIFY(page);
    // Values that can't pass the checks below, in case the handler never runs.
    int headerAdvance = -1;
    int popupWidth = -1;
    int pixelSize = -1;
    // The header is measured while the popup is open, with the font and the capitals it really
    // shows; capitals are usually wider than the name as the product gives it.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        auto* header = dialog->findChild<QLabel*>(QStringLiteral("PopupHeaderLabel"));
        headerAdvance = header->fontMetrics().horizontalAdvance(header->text());
        pixelSize = header->font().pixelSize();
        popupWidth = dialog->width();
        dialog->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"))->click();
    });
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().first().header, longName.toUpper());
    // Smaller than the 18 px of every other header, and within the popup.
    QVERIFY2(pixelSize > 0 && pixelSize < 18, qPrintable(QString::number(pixelSize)));
    QVERIFY2(headerAdvance > 0 && headerAdvance <= popupWidth,
             qPrintable(QStringLiteral("%1 px of text in a popup %2 px wide").arg(headerAdvance).arg(popupWidth)));
}

void TestCompanionGpsData::markupInTheNameIsShownAsText()
{
    // The name comes from the service and goes into rich text: it shows as it is written.
    const QString name = QStringLiteral("Huts & <i>Trails</i>");
    QWidget* page = openDataPage(product(zipOf(goodEntries()), name));
    QVERIFY(page);
    m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(m_rig->window().waitForPage(PageId::GPSDataExtractedPage));
    // Both places that show the name are checked. In the popup the escaped form is compared
    // directly: & becomes &amp; and <i> becomes &lt;i&gt;.
    QCOMPARE(m_rig->popups().records().first().text,
             QStringLiteral("Your map comes with <b>Huts &amp; &lt;i&gt;Trails&lt;/i&gt;</b>. Would you like to "
                            "download them to your PC?"));
    auto* info = m_rig->window().currentPage()->findChild<QLabel*>(QStringLiteral("InfoLabel"));
    QTextDocument shown;
    // Rendering decodes the entities, so a properly escaped name comes back with its <i> in plain
    // sight. An unescaped one would lose the tags and read "Huts & Trails".
    shown.setHtml(info->text());
    QVERIFY2(shown.toPlainText().startsWith(name + QStringLiteral(" was successfully extracted")),
             qPrintable(shown.toPlainText()));
}

// The sentence depends on how many files were in the way: one is named in the singular, two are
// listed in the order of the archive, four are only counted. A file in a subfolder is listed with
// its folder, and the number goes before the suffix.
void TestCompanionGpsData::filesAlreadyThereAreKept_data()
{
    QTest::addColumn<QStringList>("usersFiles");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("one file") << QStringList { "notes.txt" }
                              << "A file named notes.txt was already in your Downloads folder and has been kept; the "
                                 "new one was saved as notes (2).txt.";
    QTest::newRow("two files") << QStringList { "notes.txt", "Taxes/2024.pdf" }
                               << "Files of the same names were already in your Downloads folder and have been kept; "
                                  "the new ones were saved as notes (2).txt, Taxes/2024 (2).pdf.";
    QTest::newRow("many files") << QStringList { "notes.txt", "Taxes/2024.pdf", "Taxes/2025.pdf", "huts.gpx" }
                                << "4 files of the same names were already in your Downloads folder and have been "
                                   "kept; the new ones were saved beside them with a number added to their names.";
}

// The download folder is the user's: a file of the archive never replaces one that is there.
// It goes beside it under a free name, and the next page says so.
void TestCompanionGpsData::filesAlreadyThereAreKept()
{
    QFETCH(QStringList, usersFiles);
    QFETCH(QString, sentence);

    const QString downloads = TempHome::downloadFolder();
    // Each file holds its own path as content, so a mix-up between two of them would show as well.
    for (const QString& file : usersFiles)
        QVERIFY(writeFile(downloads + QLatin1Char('/') + file, "the user's " + file.toUtf8()));
    const QList<ZipFixture::Entry> entries { { QStringLiteral("notes.txt"), "new notes" },
                                             { QStringLiteral("huts.gpx"), "new huts" },
                                             { QStringLiteral("Taxes/2024.pdf"), "new 2024" },
                                             { QStringLiteral("Taxes/2025.pdf"), "new 2025" } };
    QWidget* page = openDataPage(product(zipOf(entries)));
    QVERIFY(page);
    m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(m_rig->window().waitForPage(PageId::GPSDataExtractedPage));

    for (const ZipFixture::Entry& entry : entries) {
        const QString path = downloads + QLatin1Char('/') + entry.path;
        // For Taxes/2024.pdf the parts are the folder Taxes, the base name "2024" and the suffix
        // "pdf", which gives "Taxes/2024 (2).pdf". The user's file keeps its name and content, and
        // the new one is found beside it. Entries that met no file take their own names.
        if (usersFiles.contains(entry.path)) {
            QCOMPARE(fileContent(path), "the user's " + entry.path.toUtf8());
            const QFileInfo original(path);
            const QString beside = original.path() + QLatin1Char('/') + original.completeBaseName() + QStringLiteral(" (2).")
                + original.suffix();
            QCOMPARE(fileContent(beside), entry.content);
        } else {
            QCOMPARE(fileContent(path), entry.content);
        }
    }
    QVERIFY(!QFile::exists(archivePath()));

    const QString shown = shownText(m_rig->window().currentPage(), "InfoLabel");
    QVERIFY2(shown.startsWith(DataName + QStringLiteral(" was successfully extracted to your Downloads folder on your PC.")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Next, you need to import them into Garmin BaseCamp.")), qPrintable(shown));
    QVERIFY2(shown.contains(sentence), qPrintable(shown));
}

// An archive that fails halfway takes back what it wrote and touches nothing of the user's.
void TestCompanionGpsData::failedUnpackingKeepsTheUsersFiles()
{
    const QString downloads = TempHome::downloadFolder();
    QVERIFY(writeFile(downloads + QStringLiteral("/notes.txt"), "the user's notes"));
    QVERIFY(writeFile(downloads + QStringLiteral("/Taxes/2024.pdf"), "the user's taxes"));
    ZipFixture::Entry damaged { QStringLiteral("Trails/damaged.gpx"), QByteArray("<gpx>damaged</gpx>\n").repeated(40) };
    // The checksum does not match the content, so the archive opens normally and the damage lies
    // in this one entry. Three good entries come before it, two of them with names the user
    // already has, so there is something to take back.
    damaged.badCrc = true;
    const QString address = zipOf({ { QStringLiteral("notes.txt"), "new notes" },
                                    { QStringLiteral("Taxes/2024.pdf"), "new taxes" },
                                    { QStringLiteral("Trails/north.gpx"), "<gpx>north</gpx>" },
                                    damaged,
                                    { QStringLiteral("huts.gpx"), "<gpx>huts</gpx>" } });
    QWidget* page = openDataPage(product(address));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().press(PopupAnswerer::Left);  // NO to downloading it again
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().at(1).text,
             QStringLiteral("The downloaded data is corrupt. Would you like to try downloading again?"));
    // The exact list also rules out leftovers such as "notes (2).txt". The archive stays because
    // the answer was NO.
    QCOMPARE(filesBelow(downloads), (QStringList { "Taxes/2024.pdf", "additional_gps_data.zip", "notes.txt" }));
    QCOMPARE(fileContent(downloads + QStringLiteral("/notes.txt")), QByteArray("the user's notes"));
    QCOMPARE(fileContent(downloads + QStringLiteral("/Taxes/2024.pdf")), QByteArray("the user's taxes"));
    // filesBelow() would not notice an empty folder. Trails came with the archive and has to go
    // again, while Taxes was the user's and stays.
    QVERIFY(!QFileInfo::exists(downloads + QStringLiteral("/Trails")));
}

// A folder of the user's where the archive is to go is no earlier download to replace: it stays
// with everything in it, and the download says it failed.
void TestCompanionGpsData::folderOfTheArchivesNameIsKept()
{
    // writeFile() makes the parent folders, so additional_gps_data.zip is a folder here, with a
    // file two levels down.
    QVERIFY(writeFile(archivePath() + QStringLiteral("/Trips/alps.gpx"), "the user's trip"));
    QWidget* page = openDataPage(product(zipOf(goodEntries())));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().press(PopupAnswerer::Left);  // NO to trying again
    QVERIFY(m_rig->window().waitForPage(PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().size(), 2);
    // Nothing was downloaded: the popup names the folder that could not be prepared, and why.
    const QString text = m_rig->popups().records().at(1).text;
    QVERIFY2(text.startsWith(QStringLiteral("The folder <b>%1</b> could not be prepared for the download:")
                                 .arg(QDir::toNativeSeparators(TempHome::downloadFolder()))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("additional_gps_data.zip")), qPrintable(text));
    // The only file is still the user's, so the folder was neither emptied nor moved aside.
    QCOMPARE(filesBelow(TempHome::downloadFolder()), QStringList { "additional_gps_data.zip/Trips/alps.gpx" });
    QCOMPARE(fileContent(archivePath() + QStringLiteral("/Trips/alps.gpx")), QByteArray("the user's trip"));
}

void TestCompanionGpsData::fullDisk_data()
{
    QTest::addColumn<bool>("again");
    QTest::newRow("NO leaves the archive") << false;
    QTest::newRow("YES once space is freed unpacks it") << true;
}

// The download folder's volume fills up while unpacking: the user is told so, not that the data
// is corrupt, and may free some space and unpack the same download again.
void TestCompanionGpsData::fullDisk()
{
    QFETCH(bool, again);
    constexpr qint64 MiB = 1024 * 1024;
    const QString downloads = TempHome::downloadFolder();
    // Mounted over the download folder, so it must come before any file is written there: earlier
    // files would be hidden beneath it. Where mounting isn't possible the test is skipped, not
    // failed.
    SmallVolume volume(downloads, 4 * MiB);
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("a full disk needs a tmpfs mount: ") + volume.errorString()));
    // The user's own big file leaves about 1.5 MiB: room for the small download, not for the
    // 2 MiB it unpacks to.
    const QString usersFile = downloads + QStringLiteral("/holiday.mp4");
    // Multiplied before dividing to get 2.5 MiB in whole numbers: 2621440 of 4194304 bytes, which
    // leaves 1572864.
    QVERIFY(writeFile(usersFile, QByteArray(int(5 * MiB / 2), 'v')));
    // The line repeated in all.gpx is 15 bytes long, so 139810 repeats make 2097150 bytes, just
    // under 2 MiB. Such repetition compresses to very little, which lets the archive itself fit.
    // The small north.gpx comes first, so one file can be written before the space runs out.
    const QList<ZipFixture::Entry> entries { { QStringLiteral("Trails/north.gpx"), "<gpx>north</gpx>" },
                                             { QStringLiteral("Trails/all.gpx"), QByteArray("<gpx>all</gpx>\n").repeated(int(2 * MiB / 15)) },
                                             { QStringLiteral("huts.gpx"), "<gpx>huts</gpx>" } };
    QWidget* page = openDataPage(product(zipOf(entries)));
    QVERIFY(page);

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->popups().handle([&](PopupDialog* dialog) {
        if (again) {
            // Has to happen before the click, since YES starts unpacking at once. Without the big
            // file the volume has room for the 2 MiB.
            QFile::remove(usersFile);
            // A new download would now bring a broken archive: only the same one unpacks.
            m_rig->catalogue().addFile(ArchiveFile, "not an archive");
        }
        dialog->findChild<QPushButton*>(QLatin1String(again ? "RightPopupButton" : "LeftPopupButton"))->click();
    });
    QVERIFY(m_rig->window().waitForPage(again ? PageId::GPSDataExtractedPage : PageId::ThankYouPage));

    QCOMPARE(m_rig->popups().records().size(), 2);
    const PopupRecord& full = m_rig->popups().records().at(1);
    QCOMPARE(full.header, QStringLiteral("ERROR"));
    QCOMPARE(full.text, QStringLiteral("There is not enough free space on <b>%1</b> to unpack the data.<br/>Free some space, "
                                       "then choose YES to try again.")
                            .arg(downloads));
    QCOMPARE(full.leftButton, QStringLiteral("NO"));
    QCOMPARE(full.rightButton, QStringLiteral("YES"));
    if (again) {
        // The archive is gone again after the successful second try, and no numbered copies show
        // that the first one left files behind.
        QCOMPARE(filesBelow(downloads), (QStringList { "Trails/all.gpx", "Trails/north.gpx", "huts.gpx" }));
        QCOMPARE(fileContent(downloads + QStringLiteral("/Trails/all.gpx")), entries.at(1).content);
    } else {
        // Nothing half unpacked is left; the archive stays for another try.
        QCOMPARE(filesBelow(downloads), (QStringList { "additional_gps_data.zip", "holiday.mp4" }));
    }
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCompanionGpsData)
#include "tst_companiongpsdata.moc"
