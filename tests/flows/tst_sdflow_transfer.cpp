/*
 * Drives the wizard through its card flow with simulated drives and a local service, and checks
 * what ends up on the card, which reports go out and which popups the user sees. A test inserts a
 * drive in the CardFlowRig, often with an old image on it, starts the run with a made-up product
 * and calls updateCard() to reach the download page. Faults come from helpers put in the way, such
 * as failing destinations, mounts and slow servers. Popup answers have to be registered before the
 * step that opens the popup. Pulling the card moves the flow on from the eject page.
 */
#include "app/popupdialog.h"
#include "app/startup.h"
#include "bindmount.h"
#include "cardflowrig.h"
#include "core/core.h"
#include "failingdestination.h"
#include "faultserver.h"
#include "oversizedservice.h"
#include "pages/sd/cardimagerecord.h"
#include "platform/fileworkqueue.h"
#include "replyemissions.h"
#include "scopedenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <functional>
#include <memory>

namespace {

using Drive = SimulatedDrives::Drive;
// Decimal units, so 500 * kB is 500000 bytes; sizes written with 1024 elsewhere are binary.
constexpr qint64 kB = 1000;
constexpr qint64 MB = 1000 * kB;

Drive labelled(const QString& label, qint64 freeBytes = -1)
{
    // The tests leave freeBytes at -1 when no amount of free space is to be simulated, as for a
    // card that lies on a real small volume.
    Drive drive;
    drive.label = label;
    drive.freeBytes = freeBytes;
    return drive;
}

// A map image of its own for each card: the test can tell which one landed where.
QByteArray image(const char* seed, int size)
{
    QByteArray content;
    content.reserve(size);
    // The seed must not be empty, or the loop would not end. For "north-2025 " (11 bytes) and a
    // size of 307200, 27928 repeats give 307208 bytes, and truncate cuts the last 8. A size of 0
    // gives an empty image.
    while (content.size() < size)
        content += seed;
    content.truncate(size);
    return content;
}

QString versionOf(const ServiceLauncher::Report& report)
{
    // A field missing from the report leaves its place empty, for example "2024.2.", so the
    // comparison with a full version fails instead of passing unseen.
    return report.values.value(QStringLiteral("sd_version_major")) + QLatin1Char('.') +
           report.values.value(QStringLiteral("sd_version_minor")) + QLatin1Char('.') +
           report.values.value(QStringLiteral("sd_version_update"));
}

const QString VerifyingText = QStringLiteral("Verifying downloaded map...");
const QString TransferFailedText =
    QStringLiteral("The transfer to preprogrammed card failed. Would you like to try again?\n(E-12)");
// Differs from the text above in the code alone. Comparing the whole text lets
// cardPulledDuringCopy tell a write that failed from a second attempt made while the card is out.
const QString CardAbsentText =
    QStringLiteral("The transfer to preprogrammed card failed. Would you like to try again?\n(E-8)");
const QString TransferringText = QStringLiteral("Transferring new map to preprogrammed card...");
const QString VerifyingCardText = QStringLiteral("Verifying the map on the card...");
const QString CardFullText = QStringLiteral("Not enough free space on selected drive.");
const QString CardGoneText = QStringLiteral("The selected drive can no longer be found.<br/><br/>"
                                            "Please insert your preprogrammed card again, then select it in the list.");

// Writes `bytes` of real data (a sparse file would take no room) into `path`.
bool fillWith(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(64 * 1024, 'f');
    // Writes blocks of 65536 bytes and a shorter last one. For 100000 bytes: 65536, then 34464;
    // left becomes -31072 and the loop ends. With zero or less nothing is written, and the result
    // is still true if the file opens.
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        const QByteArray part = block.left(int(qMin<qint64>(left, block.size())));
        if (file.write(part) != part.size())
            return false;
    }
    // Pushes QFile's own buffer out to the system, so that a volume already full is noticed here
    // and the space is taken when the function returns.
    return file.flush();
}

void pressPopupButton(PopupDialog* popup, bool right)
{
    // The popup must have the named button, as the result of findChild is used directly. In the
    // popups that ask, the right button is YES and the left one NO.
    popup->findChild<QPushButton*>(QLatin1String(right ? "RightPopupButton" : "LeftPopupButton"))->click();
}

}

// Lets a Route be stored in a QVariant, which Qt Test needs for a table column of that type.
Q_DECLARE_METATYPE(FaultServer::Route)

// The card flow from the chosen card to the end of the card loop, against the stand-in service:
// download, checksum, copy onto the simulated card, the two reports and the eject loop.
class TestSdFlowTransfer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each row of a _data table too, so a row does not see
    // the cards, popups or requests of the row before.
    void initTestCase();
    void init();
    void cleanup();

    void runOverTwoCards_data();
    void runOverTwoCards();
    void roomOnTheCard_data();
    void roomOnTheCard();
    void cardGoneBeforeTheDownload_data();
    void cardGoneBeforeTheDownload();
    void cardFillsUpBeforeTheCopy_data();
    void cardFillsUpBeforeTheCopy();
    void unwritableTemporaryFolder();
    void corruptDownload_data();
    void corruptDownload();
    void failedCopy_data();
    void failedCopy();
    void cardReturningOtherBytes();
    void cardPulledDuringCopy();
    void versionReportAfterAFailedCard_data();
    void versionReportAfterAFailedCard();
    void failedTransferReportStillCountsTheCard();
    void cardWithoutDownloadGoesToEject();
    void versionReportDeadline();
    void transferReportDeadline();
    void oversizedReportAnswers_data();
    void oversizedReportAnswers();
    void givingUpFailedDownloadsCardAfterCard_data();
    void givingUpFailedDownloadsCardAfterCard();

private:
    // Chooses the card `label` on InsertSDPage and starts the update from the status page;
    // `onStatusPage` runs while that page shows, after the card was chosen.
    bool updateCard(const QString& label, const std::function<void()>& onStatusPage = {});

    std::unique_ptr<CardFlowRig> m_rig;
};

void TestSdFlowTransfer::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestSdFlowTransfer::init()
{
    m_rig = std::make_unique<CardFlowRig>();
    QVERIFY(m_rig->isReady());
}

void TestSdFlowTransfer::cleanup()
{
    // Reached even when a test returned early from a failed check, as Qt Test calls cleanup either
    // way.
    m_rig.reset();
}

bool TestSdFlowTransfer::updateCard(const QString& label, const std::function<void()>& onStatusPage)
{
    // The card decides the status page: with an old image on it the flow stops at
    // SDUpdatesAvailablePage, without one at NoSDUpdatesAvailablePage, and each has its own button
    // to start. If neither shows within 3 plus 1 seconds nothing is clicked, and the last wait
    // returns false.
    if (!m_rig->chooseDrive(label))
        return false;
    // What the test puts on the card goes there once the card's own clean-up (the removal of an
    // unfinished image, in the background) is over, or that clean-up would take it away.
    if (m_rig->waitForPage(PageId::SDUpdatesAvailablePage, 3000)) {
        platform::FileWorkQueue::instance()->waitUntilDone();
        if (onStatusPage)
            onStatusPage();
        m_rig->click("UpdateNowButton");
    } else if (m_rig->waitForPage(PageId::NoSDUpdatesAvailablePage, 1000)) {
        platform::FileWorkQueue::instance()->waitUntilDone();
        if (onStatusPage)
            onStatusPage();
        m_rig->click("ReinstallButton");
    }
    // True means that the download page shows, not that the card is written: callers wait for
    // EjectSDPage or a popup next.
    return m_rig->waitForPage(PageId::DownloadMapSDPage, 1000);
}

void TestSdFlowTransfer::runOverTwoCards_data()
{
    QTest::addColumn<bool>("updateSecond");
    QTest::newRow("both cards updated") << true;
    QTest::newRow("second card skipped") << false;
}

void TestSdFlowTransfer::runOverTwoCards()
{
    QFETCH(bool, updateSecond);
    const QByteArray north = image("north-2025 ", 300 * 1024);
    const QByteArray south = image("south-2025 ", 200 * 1024);
    SimulatedDrives& drives = m_rig->drives();
    const QString northRoot = drives.insert(QStringLiteral("north"), labelled(QStringLiteral("NORTH")));
    // The old image is 400 KiB and the new one 300 KiB, so a copy that overwrote the start and
    // left the old tail would fail the comparison below.
    QVERIFY(SimulatedDrives::writeImage(northRoot, image("north-2024 ", 400 * 1024)));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct(
        { { QStringLiteral("Alps North"), north, QStringLiteral("north.img"), {} },
          { QStringLiteral("Alps South & Lakes"), south, QStringLiteral("slow/south.img"), {} } },
        QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));

    QVERIFY(updateCard(QStringLiteral("NORTH (%1)").arg(northRoot)));
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(SimulatedDrives::readImage(northRoot) == north);
    QTRY_VERIFY2(!QFileInfo::exists(m_rig->temporaryFolder() + QStringLiteral("/gmapsupp.img")),
                 "the downloaded image goes once it is on the card (in the background, after the page)");
    QVERIFY(Core::instance()->sdCardUpdated());
    // Pulling the card is what ends EjectSDPage. With a second card still in the product the flow
    // returns to InsertSDPage; after the last one it goes on to the version page.
    drives.pull(QStringLiteral("north"));
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));

    const QString southRoot = drives.insert(QStringLiteral("south"), labelled(QStringLiteral("SOUTH")));
    QVERIFY(SimulatedDrives::writeImage(southRoot, image("south-2024 ", 100 * 1024)));
    if (updateSecond) {
        QVERIFY(updateCard(QStringLiteral("SOUTH (%1)").arg(southRoot)));
        // Served late: the page is seen downloading, with its amount and estimate shown.
        QTRY_VERIFY(m_rig->page()->findChild<QLabel*>(QStringLiteral("DownloadedLabel"))->isVisible());
        QVERIFY(m_rig->labelText("InfoLabel").contains(QStringLiteral("Downloading new map for")));
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        QVERIFY(SimulatedDrives::readImage(southRoot) == south);
    } else {
        QVERIFY(m_rig->chooseDrive(QStringLiteral("SOUTH (%1)").arg(southRoot)));
        QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
        m_rig->click("SkipButton");
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        // A skipped card keeps its old image byte for byte.
        QVERIFY(SimulatedDrives::readImage(southRoot) == image("south-2024 ", 100 * 1024));
    }
    drives.pull(QStringLiteral("south"));

    // One card written is enough for the version report.
    QVERIFY(m_rig->waitForPage(PageId::InformNewSDVersionPage, 2000));
    QCOMPARE(m_rig->labelText("InfoLabel"),
             QStringLiteral("<html><head/><body><p>Your preprogrammed card of</p><p><span style=\" "
                            "font-weight:600;\">Norvanta Alps Cards</span></p><p> is now at version "
                            "2025.1.0.</p></body></html>"));
    QPushButton* next = m_rig->button("NextButton");
    // NEXT opens once the version report has ended, which can be a while after the page shows.
    QTRY_VERIFY(next->isEnabled());
    QTRY_COMPARE(m_rig->reports(QStringLiteral("update_info_sd")).size(), 1);
    QTest::mouseClick(next, Qt::LeftButton);
    // Read without waiting: the click has to change the page before it returns.
    QCOMPARE(m_rig->pageName(), FlowWindow::expectedName(PageId::ViewMapOnPCPage));
    QVERIFY(m_rig->popups().records().isEmpty());

    // Each transfer reports the version the cards had; the end of the loop the new one.
    const auto transfers = m_rig->reports(QStringLiteral("transfer_sd"));
    QCOMPARE(transfers.size(), updateSecond ? 2 : 1);
    QStringList names;
    for (const auto& report : transfers) {
        QCOMPARE(report.productKey, QLatin1String(CardFlowRig::ProductKey));
        QCOMPARE(versionOf(report), QStringLiteral("2024.2.0"));
        QCOMPARE(report.values.value(QStringLiteral("language")), QStringLiteral("EN"));
        names.append(report.values.value(QStringLiteral("product_name_sd")));
    }
    QStringList expectedNames { QStringLiteral("Alps North") };
    if (updateSecond)
        expectedNames.append(QStringLiteral("Alps South & Lakes"));
    // The order counts as well as the names, and the ampersand has to come through the request
    // unharmed.
    QCOMPARE(names, expectedNames);
    const auto versionReport = m_rig->reports(QStringLiteral("update_info_sd")).first();
    QCOMPARE(versionReport.productKey, QLatin1String(CardFlowRig::ProductKey));
    QCOMPARE(versionOf(versionReport), QStringLiteral("2025.1.0"));
}

void TestSdFlowTransfer::roomOnTheCard_data()
{
    QTest::addColumn<qint64>("freeOnCard");
    QTest::addColumn<qint64>("oldImage"); // -1: none
    QTest::addColumn<qint64>("newImage");
    QTest::addColumn<bool>("accepted");
    // The card's room is simulated, but the new image is downloaded into the machine's own
    // temporary folder, which must hold it: sizes stay small enough for a nearly full disk.
    QTest::newRow("500 kB free + 700 kB old image take 1.1 MB") << 500 * kB << 700 * kB << 1100 * kB << true;
    // What counts is the free space plus the old image, whose place the new one takes: 500 + 700 =
    // 1200 kB. So 1100 passes, 1300 does not, and 1200 is just enough. Without an old image there
    // are 500 kB for 600, which is refused.
    QTest::newRow("500 kB free + 700 kB old image refuse 1.3 MB") << 500 * kB << 700 * kB << 1300 * kB << false;
    QTest::newRow("exactly enough") << 500 * kB << 700 * kB << 1200 * kB << true;
    QTest::newRow("no old image to count") << 500 * kB << qint64(-1) << 600 * kB << false;
}

void TestSdFlowTransfer::roomOnTheCard()
{
    QFETCH(qint64, freeOnCard);
    QFETCH(qint64, oldImage);
    QFETCH(qint64, newImage);
    QFETCH(bool, accepted);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS"), freeOnCard));
    if (oldImage >= 0)
        QVERIFY(SimulatedDrives::writeImageOfSize(root, oldImage));
    const QByteArray map = image("new map ", int(newImage));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    // The answer is queued before updateCard(), since the popup can open as soon as the download
    // page has looked at the card's room.
    if (!accepted)
        m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));

    if (accepted) {
        // Downloaded, and copied in the old image's place.
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        QVERIFY(m_rig->popups().records().isEmpty());
        QVERIFY(SimulatedDrives::readImage(root) == map);
        return;
    }
    QVERIFY(m_rig->popups().waitForAnswered(1));
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("ERROR"));
    QCOMPARE(m_rig->popups().records().first().text, QStringLiteral("Not enough free space on selected drive."));
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));
    // Nothing was downloaded or written.
    QVERIFY(!QFileInfo::exists(m_rig->temporaryFolder() + QStringLiteral("/gmapsupp.img")));
    // QFileInfo gives size 0 for a file that does not exist, so the row without an old image (-1)
    // compares 0 with 0. In the other refused row the old 700000 bytes must still be there.
    QCOMPARE(QFileInfo(SimulatedDrives::imagePath(root)).size(), qMax<qint64>(0, oldImage));
}

void TestSdFlowTransfer::cardGoneBeforeTheDownload_data()
{
    QTest::addColumn<bool>("readerStays"); // the reader stays connected, without its card
    QTest::newRow("card pulled") << false;
    QTest::newRow("card taken out of its reader") << true;
}

// The card goes while "No map was found" shows; INSTALL MAP must not call it full.
void TestSdFlowTransfer::cardGoneBeforeTheDownload()
{
    QFETCH(bool, readerStays);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct(
        { { QStringLiteral("Alps"), image("new map ", 64 * 1024), QStringLiteral("alps.img"), {} } },
        QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId::NoSDUpdatesAvailablePage, 3000));
    // The clean-up that choosing the card starts must be over before the card goes, or it could
    // still be at work in the folder that is pulled.
    platform::FileWorkQueue::instance()->waitUntilDone();
    if (readerStays) {
        // Inserting under the name "card" again replaces that drive's state; present = false
        // stands for a reader whose slot is empty.
        Drive empty = labelled(QStringLiteral("MAPS"));
        empty.present = false;
        QVERIFY(!m_rig->drives().insert(QStringLiteral("card"), empty).isEmpty());
    } else {
        QVERIFY(m_rig->drives().pull(QStringLiteral("card")));
    }
    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->click("ReinstallButton");

    QVERIFY(m_rig->popups().waitForAnswered(1));
    const PopupRecord popup = m_rig->popups().records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    QCOMPARE(popup.text, CardGoneText);
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));
    // No request for the image, no temporary file and no new folder where the card was: the
    // refusal comes before the download starts.
    QCOMPARE(m_rig->requestCount(QStringLiteral("\"GET /files/alps.img")), 0);
    QVERIFY(!QFileInfo::exists(m_rig->temporaryFolder() + QStringLiteral("/gmapsupp.img")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/garmin")));
    QCOMPARE(m_rig->popups().records().size(), 1);
}

void TestSdFlowTransfer::cardFillsUpBeforeTheCopy_data()
{
    QTest::addColumn<bool>("realVolume"); // a small file system of its own, really filled up
    QTest::addColumn<qint64>("freeAfter"); // bytes left free once the card has filled up
    QTest::addColumn<bool>("refused");
    // The old image is 256 KiB, the new one 512 KiB.
    QTest::newRow("simulated: the old image's place still holds the new one") << false << qint64(300 * 1024) << false;
    // Room means what is left free plus the old image's 256 KiB, against 512 for the new one. Here
    // 100 + 256 = 356 is too little; 300 + 256 = 556 and 320 + 256 = 576 in the accepted rows are
    // enough.
    QTest::newRow("simulated: not even the old image's place holds it") << false << qint64(100 * 1024) << true;
    QTest::newRow("full volume: the old image's place still holds the new one") << true << qint64(320 * 1024) << false;
    QTest::newRow("full volume: not even the old image's place holds it") << true << qint64(100 * 1024) << true;
}

// The room check passes; then another program fills the card while the image downloads. The
// copy step looks at the card again and gives the old map up only for a new one that fits.
void TestSdFlowTransfer::cardFillsUpBeforeTheCopy()
{
    QFETCH(bool, realVolume);
    QFETCH(qint64, freeAfter);
    QFETCH(bool, refused);
    const QByteArray map = image("new map ", 512 * 1024);
    const QByteArray old = image("old map ", 256 * 1024);
    std::unique_ptr<SmallVolume> volume;
    if (realVolume) {
        // The volume is mounted on the folder the drive will use, so it has to come before
        // insert() and writeImage(): files written earlier would be hidden under the mount. Its 2
        // MiB leave roughly 1792 KiB beside the old image, enough for the first room check.
        volume = std::make_unique<SmallVolume>(m_rig->drives().root(QStringLiteral("card")), 2 * 1024 * 1024);
        // Where no mount is possible the real-volume rows are skipped, not failed; the simulated
        // rows still run.
        if (!volume->isMounted())
            QSKIP(qPrintable(QStringLiteral("a card that really fills up needs a tmpfs mount: ") + volume->errorString()));
    }
    // Plenty of room when the room check looks.
    const QString root =
        m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS"), realVolume ? -1 : 10 * MB));
    QVERIFY(SimulatedDrives::writeImage(root, old));
    // The slow/ path makes the download last long enough for the test to fill the card while it
    // runs.
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct(
        { { QStringLiteral("Alps"), map, QStringLiteral("slow/alps.img"), {} } }, QStringLiteral("2024.2.0"),
        QStringLiteral("2025.1.0"))));
    QByteArray imageDuringPopup;
    m_rig->popups().handle([&](PopupDialog* popup) {
        // Read while the popup is open, so the check below sees the card at the moment of refusal
        // and not after the flow has moved on.
        imageDuringPopup = SimulatedDrives::readImage(root);
        // NO where the popup asks, ≺ BACK where it only tells.
        const auto* left = popup->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"));
        pressPopupButton(popup, !(left && left->isVisible()));
    });
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    // The download runs: the room check has passed. Now the card fills up.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->page()->findChild<QLabel*>(QStringLiteral("DownloadedLabel"))->isVisible(), 5000);
    if (realVolume) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/DCIM")));
        // Measured after the folder is made, since that may take space too. The photo file gets
        // the difference: with 1792 KiB available and 100 to leave free, it takes 1692.
        const qint64 available = QStorageInfo(root).bytesAvailable();
        QVERIFY(available > freeAfter);
        QVERIFY(fillWith(root + QStringLiteral("/DCIM/photos.bin"), available - freeAfter));
    } else {
        // Changes the figure the simulated drive reports, under the same name; the files on it
        // stay as they are.
        QVERIFY(!m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS"), freeAfter)).isEmpty());
    }

    if (!refused) {
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        QVERIFY(m_rig->popups().records().isEmpty());
        QVERIFY(SimulatedDrives::readImage(root) == map);
        QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
        return;
    }
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, CardFullText);
    QVERIFY2(imageDuringPopup == old, "the card keeps its map when the new one does not fit");
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));
    QVERIFY(SimulatedDrives::readImage(root) == old);
    QVERIFY(!QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root)));
    QVERIFY(!Core::instance()->sdCardUpdated());
    // A second popup could mean that the copy was tried anyway and failed on the full card.
    QCOMPARE(m_rig->popups().records().size(), 1);
    QVERIFY(m_rig->reports(QStringLiteral("transfer_sd")).isEmpty());
}

// The temporary folder takes no file: the user hears which folder and why, not that a download
// failed that never started; YES once it takes files again downloads and copies the map.
void TestSdFlowTransfer::unwritableTemporaryFolder()
{
    const QByteArray map = image("new map ", 64 * 1024);
    const QByteArray old = image("old map ", 32 * 1024);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, old));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    // A temporary folder of its own, read-only even for root; the service's files stay writable.
    const QString temporary = m_rig->temporaryFolder() + QStringLiteral("/read-only");
    QVERIFY(QDir().mkpath(temporary));
    // Qt on Unix takes its temporary folder from TMPDIR, so this has to be set before updateCard()
    // lets the flow prepare the download.
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temporary));
    // Held by pointer so that the popup handler can end the mount early, while the test is still
    // running.
    auto readOnly = std::make_unique<BindMount>(temporary, temporary, BindMount::Access::ReadOnly);
    if (!readOnly->isMounted())
        QSKIP(qPrintable(QStringLiteral("a read-only folder for root needs a mount: ") + readOnly->errorString()));
    // Starts at -1, so the later comparison with 0 also proves that the handler ran.
    int getsDuringPopup = -1;
    QByteArray imageDuringPopup;
    m_rig->popups().handle([&](PopupDialog* popup) {
        getsDuringPopup = m_rig->requestCount(QStringLiteral("\"GET /files/alps.img"));
        imageDuringPopup = SimulatedDrives::readImage(root);
        // The mount goes before YES is pressed, because the retry has to find the folder writable
        // and may start within the click.
        readOnly.reset();
        pressPopupButton(popup, true);
    });
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));

    const PopupRecord popup = m_rig->popups().records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    // The path is escaped because it stands inside markup. The reason after the file name is the
    // system's own message for a read-only file system.
    QCOMPARE(popup.text, QStringLiteral("The folder <b>%1</b> could not be prepared for the download:<br/>"
                                        "gmapsupp.img: Read-only file system<br/><br/>Would you like to try again?")
                             .arg(QDir::toNativeSeparators(temporary).toHtmlEscaped()));
    QCOMPARE(popup.leftButton, QStringLiteral("NO"));
    QCOMPARE(popup.rightButton, QStringLiteral("YES"));
    QCOMPARE(getsDuringPopup, 0);
    QVERIFY(imageDuringPopup == old);
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(SimulatedDrives::readImage(root) == map);
    QCOMPARE(m_rig->popups().records().size(), 1);
}

void TestSdFlowTransfer::corruptDownload_data()
{
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("YES downloads again") << true;
    QTest::newRow("NO gives the card up") << false;
}

void TestSdFlowTransfer::corruptDownload()
{
    QFETCH(bool, tryAgain);
    // The good and the damaged image are both 128 KiB, so the size gives nothing away and the
    // announced digest has to tell them apart.
    const QByteArray good = image("good map ", 128 * 1024);
    const QByteArray old = image("old map ", 64 * 1024);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, old));
    // The catalogue serves a damaged file at first; the product announces the good file's digest.
    QJsonObject product = m_rig->cardProduct(
        { { QStringLiteral("Alps"), image("damaged ", 128 * 1024), QStringLiteral("slow/alps.img"),
            TestCatalogue::md5Of(good) } },
        QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"));
    QVERIFY(m_rig->startCardRun(product));

    QStringList textsDuringRetry;
    m_rig->popups().handle([&](PopupDialog* popup) {
        // The file is exchanged before the click, because YES starts the next download from the
        // same path.
        if (tryAgain)
            m_rig->catalogue().addFile(QStringLiteral("slow/alps.img"), good);
        popup->findChild<QPushButton*>(QLatin1String(tryAgain ? "RightPopupButton" : "LeftPopupButton"))->click();
    });
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1));
    const PopupRecord popup = m_rig->popups().records().first();
    QCOMPARE(popup.text, QStringLiteral("The downloaded map is corrupt. Would you like to try downloading again?"));
    QCOMPARE(popup.leftButton, QStringLiteral("NO"));
    QCOMPARE(popup.rightButton, QStringLiteral("YES"));

    if (!tryAgain) {
        // NO leaves the old image on the card and goes to EjectSDPage all the same, where the card
        // can be pulled and the loop goes on.
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage, 2000));
        QVERIFY(SimulatedDrives::readImage(root) == old);
        QTRY_VERIFY2(!QFileInfo::exists(m_rig->temporaryFolder() + QStringLiteral("/gmapsupp.img")),
                     "an abandoned download leaves nothing in the temporary folder");
        QVERIFY(!Core::instance()->sdCardUpdated());
        // Nothing signals that a report is absent, so a short wait gives an unwanted one the time
        // to arrive.
        QTest::qWait(300);
        QVERIFY(m_rig->reports(QStringLiteral("transfer_sd")).isEmpty());
        return;
    }
    // The new attempt shows the download again (the file comes late), not the verification.
    QTRY_VERIFY(PopupAnswerer::runningPopup() == nullptr);
    QCOMPARE(m_rig->pageName(), QStringLiteral("DownloadMapSDPage"));
    const QString during = m_rig->labelText("InfoLabel");
    QVERIFY2(during.contains(QStringLiteral("Downloading new map for")), qPrintable(during));
    QVERIFY(m_rig->page()->findChild<QLabel*>(QStringLiteral("DownloadedLabel"))->isVisible());
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(SimulatedDrives::readImage(root) == good);
    // One request for the damaged file and one for the good one. After a failed copy, by contrast,
    // the verified image is not asked for again, as failedCopy checks.
    QCOMPARE(m_rig->requestCount(QStringLiteral("\"GET /files/slow/alps.img")), 2);
    QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
}

void TestSdFlowTransfer::failedCopy_data()
{
    QTest::addColumn<bool>("roomForBoth"); // the card holds the old and the new image at once
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("room for both, YES copies again") << true << true;
    QTest::newRow("room for both, NO keeps the old map") << true << false;
    QTest::newRow("no room for both, YES copies again") << false << true;
    QTest::newRow("no room for both, NO leaves no map") << false << false;
}

void TestSdFlowTransfer::failedCopy()
{
    QFETCH(bool, roomForBoth);
    QFETCH(bool, tryAgain);
    const QByteArray map = image("new map ", 512 * 1024);
    const QByteArray old = image("old map ", 256 * 1024);
    // 300 KiB free: the new image fits only in place of the old one (300 + 256 >= 512).
    const QString root = m_rig->drives().insert(QStringLiteral("card"),
                                                labelled(QStringLiteral("MAPS"), roomForBoth ? -1 : 300 * 1024));
    QVERIFY(SimulatedDrives::writeImage(root, old));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));

    // The values are taken in the handler and compared later. unfinishedDuringPopup starts true
    // and the report count at -1, values the checks reject if the handler did not fill them.
    bool imageDuringPopup = false;
    QByteArray imageContentDuringPopup;
    bool unfinishedDuringPopup = true;
    QString infoDuringPopup;
    int transferReportsDuringPopup = -1;
    QByteArray recordDuringPopup;
    m_rig->popups().handle([&](PopupDialog* popup) {
        // Holds the path of the downloaded image while the copy is under way. It is read here
        // because it goes once the run is through with the image.
        QFile record(CardImageRecord::recordPath());
        if (record.open(QIODevice::ReadOnly))
            recordDuringPopup = record.readAll();
        imageDuringPopup = QFileInfo::exists(SimulatedDrives::imagePath(root));
        imageContentDuringPopup = SimulatedDrives::readImage(root);
        unfinishedDuringPopup = QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root));
        infoDuringPopup = m_rig->labelText("InfoLabel");
        transferReportsDuringPopup = int(m_rig->reports(QStringLiteral("transfer_sd")).size());
        // The simulated card's free space does not follow its files: the room the removed old
        // image made is free now, as on a real card.
        if (!roomForBoth && !imageDuringPopup)
            m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS"), (300 + 256) * 1024));
        // Pressed last: in the rows without room for both, YES makes the copy look at the card
        // again, and it has to find 300 + 256 = 556 KiB for an image of 512.
        pressPopupButton(popup, tryAgain);
    });
    // The card gives way 64 KiB into the copy, as a card pulled mid-transfer does.
    std::unique_ptr<FailingDestination> failing;
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root), [&] {
        // The copy goes to the unfinished image's path first, so failing there shows what happens
        // to the old map while the new one is incomplete. updateCard() runs this once the clean-up
        // is over.
        failing = std::make_unique<FailingDestination>(SimulatedDrives::unfinishedImagePath(root), 64 * 1024);
    }));
    // failing is still null if neither status page showed, so the message is chosen without
    // reading through a null pointer.
    QVERIFY2(failing && failing->isValid(), failing ? qPrintable(failing->errorString()) : "no failing destination");
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    const PopupRecord popup = m_rig->popups().records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    QCOMPARE(popup.text, TransferFailedText);
    QCOMPARE(infoDuringPopup, TransferringText);
    QVERIFY2(!unfinishedDuringPopup, "a failed copy leaves no unfinished image on the card");
    if (roomForBoth)
        QVERIFY2(imageContentDuringPopup == old, "with room for both the old map stays until the new one is whole");
    else
        QVERIFY2(!imageDuringPopup, "without room for both the old map made room first");
    // The transfer report belongs to a written card, so none may have gone out yet.
    QCOMPARE(transferReportsDuringPopup, 0);
    // A run killed here would leave the downloaded image: the next start finds it written down.
    const QString downloaded = m_rig->temporaryFolder() + QStringLiteral("/gmapsupp.img");
    // The record is the absolute path in UTF-8, ended by a newline.
    QCOMPARE(recordDuringPopup, QFileInfo(downloaded).absoluteFilePath().toUtf8() + '\n');

    // YES and NO both end at EjectSDPage; what differs is the card's content.
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(!QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root)));
    QTRY_VERIFY(!QFileInfo::exists(downloaded));
    QTRY_VERIFY2(!QFileInfo::exists(CardImageRecord::recordPath()), "the record goes with the image");
    if (tryAgain) {
        // YES copies the verified image again, without a new download.
        QVERIFY(SimulatedDrives::readImage(root) == map);
        QCOMPARE(m_rig->requestCount(QStringLiteral("\"GET /files/alps.img")), 1);
        QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
        QVERIFY(Core::instance()->sdCardUpdated());
        return;
    }
    if (roomForBoth)
        QVERIFY(SimulatedDrives::readImage(root) == old);
    else
        QVERIFY(!QFileInfo::exists(SimulatedDrives::imagePath(root)));
    QVERIFY(!Core::instance()->sdCardUpdated());
    // With its single card given up the run has nothing to report: pulling it skips
    // InformNewSDVersionPage and lands on ViewMapOnPCPage.
    m_rig->drives().pull(QStringLiteral("card"));
    QVERIFY(m_rig->waitForPage(PageId::ViewMapOnPCPage, 2000));
    QVERIFY(m_rig->reports(QStringLiteral("transfer_sd")).isEmpty());
    QVERIFY(m_rig->reports(QStringLiteral("update_info_sd")).isEmpty());
}

void TestSdFlowTransfer::cardReturningOtherBytes()
{
    const QByteArray map = image("new map ", 256 * 1024);
    const QByteArray old = image("old map ", 128 * 1024);
    // A worn or counterfeit card: it takes the writes and gives other bytes back.
    Drive lying = labelled(QStringLiteral("MAPS"));
    // The writes succeed, so this fault shows when the image is read back and compared after the
    // copy.
    lying.corruptReadBack = true;
    const QString root = m_rig->drives().insert(QStringLiteral("card"), lying);
    QVERIFY(SimulatedDrives::writeImage(root, old));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));

    QString infoDuringPopup;
    int progressMaximum = -1;
    QByteArray imageDuringPopup;
    bool unfinishedDuringPopup = true;
    int transferReportsDuringPopup = -1;
    m_rig->popups().handle([&](PopupDialog* popup) {
        infoDuringPopup = m_rig->labelText("InfoLabel");
        // The bar is looked up while the popup is open, since after the retry the flow leaves this
        // page for EjectSDPage.
        progressMaximum = m_rig->page()->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->maximum();
        imageDuringPopup = SimulatedDrives::readImage(root);
        unfinishedDuringPopup = QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root));
        transferReportsDuringPopup = int(m_rig->reports(QStringLiteral("transfer_sd")).size());
        // The card behaves again (another card, or one that was reseated).
        m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
        // The healthy drive has already taken the faulty one's place when YES is pressed, so the
        // second copy reads back right.
        pressPopupButton(popup, true);
    });
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, TransferFailedText);
    QCOMPARE(infoDuringPopup, VerifyingCardText);
    // A maximum of 0 would make QProgressBar show a busy indicator; with 100 the verification can
    // show how far it is.
    QCOMPARE(progressMaximum, 100);
    QVERIFY2(imageDuringPopup == old, "an image that did not read back right never replaces the old one");
    QVERIFY(!unfinishedDuringPopup);
    QCOMPARE(transferReportsDuringPopup, 0);

    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(SimulatedDrives::readImage(root) == map);
    QVERIFY(!QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root)));
    QCOMPARE(m_rig->requestCount(QStringLiteral("\"GET /files/alps.img")), 1);
    QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
    QVERIFY(Core::instance()->sdCardUpdated());
}

void TestSdFlowTransfer::cardPulledDuringCopy()
{
    const QByteArray map = image("new map ", 512 * 1024);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, image("old map ", 256 * 1024)));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));

    // First answer: YES with the card still out. Second: the card is back, YES again.
    bool cardFolderBeforeReinsert = true;
    // Handlers answer the popups in the order they were registered, one each. Pressing YES here
    // without putting the card back is what brings the second popup.
    m_rig->popups().handle([&](PopupDialog* popup) { pressPopupButton(popup, true); });
    m_rig->popups().handle([&](PopupDialog* popup) {
        // Looked up before insert() makes the folder again, or the check for a folder created by
        // the copy would mean nothing.
        cardFolderBeforeReinsert = QFileInfo::exists(root);
        m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
        pressPopupButton(popup, true);
    });
    // A slow card, whose writes fail a while after it is pulled.
    std::unique_ptr<FailingDestination> slow;
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root), [&] {
        slow = std::make_unique<FailingDestination>(SimulatedDrives::unfinishedImagePath(root), 128 * 1024,
                                                    256 * 1024);
    }));
    QVERIFY2(slow && slow->isValid(), slow ? qPrintable(slow->errorString()) : "no failing destination");
    // Waits until 32 KiB of the 512 are through, so the pull falls in the middle of the copy and
    // before the destination reaches its 128 KiB limit.
    QTRY_VERIFY_WITH_TIMEOUT(slow->bytesAccepted() >= 32 * 1024, 10000);
    QVERIFY(m_rig->drives().pull(QStringLiteral("card")));

    QVERIFY(m_rig->popups().waitForAnswered(2, 20000));
    QCOMPARE(m_rig->popups().records().at(0).text, TransferFailedText);
    // Nothing is written while the card is out, not even into a folder made anew where it was.
    QCOMPARE(m_rig->popups().records().at(1).text, CardAbsentText);
    QVERIFY(!cardFolderBeforeReinsert);

    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(SimulatedDrives::readImage(root) == map);
    // Both retries use the image already on disk: three attempts, one download.
    QCOMPARE(m_rig->requestCount(QStringLiteral("\"GET /files/alps.img")), 1);
    QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
    QVERIFY(Core::instance()->sdCardUpdated());
}

void TestSdFlowTransfer::versionReportAfterAFailedCard_data()
{
    QTest::addColumn<bool>("giveUp"); // NO to the failed transfer of the first card
    QTest::newRow("failed card given up, other card updated: no version report") << true;
    QTest::newRow("failed card copied again, other card skipped: version report") << false;
}

void TestSdFlowTransfer::versionReportAfterAFailedCard()
{
    QFETCH(bool, giveUp);
    const QByteArray north = image("north-2025 ", 256 * 1024);
    const QByteArray south = image("south-2025 ", 128 * 1024);
    SimulatedDrives& drives = m_rig->drives();
    const QString northRoot = drives.insert(QStringLiteral("north"), labelled(QStringLiteral("NORTH")));
    QVERIFY(SimulatedDrives::writeImage(northRoot, image("north-2024 ", 128 * 1024)));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct(
        { { QStringLiteral("Alps North"), north, QStringLiteral("north.img"), {} },
          { QStringLiteral("Alps South"), south, QStringLiteral("south.img"), {} } },
        QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));

    m_rig->popups().press(giveUp ? PopupAnswerer::Left : PopupAnswerer::Right);
    std::unique_ptr<FailingDestination> failing;
    QVERIFY(updateCard(QStringLiteral("NORTH (%1)").arg(northRoot), [&] {
        failing = std::make_unique<FailingDestination>(SimulatedDrives::unfinishedImagePath(northRoot), 64 * 1024);
    }));
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, TransferFailedText);
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    // One comparison for both rows: the card holds the new image exactly when the transfer was
    // repeated.
    QCOMPARE(SimulatedDrives::readImage(northRoot) == north, !giveUp);
    drives.pull(QStringLiteral("north"));
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));

    const QString southRoot = drives.insert(QStringLiteral("south"), labelled(QStringLiteral("SOUTH")));
    QVERIFY(SimulatedDrives::writeImage(southRoot, image("south-2024 ", 64 * 1024)));
    if (giveUp) {
        QVERIFY(updateCard(QStringLiteral("SOUTH (%1)").arg(southRoot)));
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        QVERIFY(SimulatedDrives::readImage(southRoot) == south);
    } else {
        QVERIFY(m_rig->chooseDrive(QStringLiteral("SOUTH (%1)").arg(southRoot)));
        QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
        m_rig->click("SkipButton");
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    }
    // One report in either row, but from a different card: the south card's when the north one was
    // given up, the north card's when the south one was skipped. It is awaited before the pull
    // moves the flow on.
    QTRY_COMPARE(m_rig->reports(QStringLiteral("transfer_sd")).size(), 1);
    drives.pull(QStringLiteral("south"));

    if (giveUp) {
        // A card of the run is left without the new map: the product is not reported as updated.
        QVERIFY(m_rig->waitForPage(PageId::ViewMapOnPCPage, 2000));
        QVERIFY(m_rig->reports(QStringLiteral("update_info_sd")).isEmpty());
    } else {
        QVERIFY(m_rig->waitForPage(PageId::InformNewSDVersionPage, 2000));
        QTRY_COMPARE(m_rig->reports(QStringLiteral("update_info_sd")).size(), 1);
    }
    // The failed copy's popup remains the only one of the run.
    QCOMPARE(m_rig->popups().records().size(), 1);
}

void TestSdFlowTransfer::failedTransferReportStillCountsTheCard()
{
    // Each failed report ends, and goes, while its popup is open: never inside its own signal.
    const ReplyEmissions emissions;
    const QByteArray map = image("new map ", 64 * 1024);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    // From here on the service no longer knows the product and refuses its reports.
    QVERIFY(QFile::remove(m_rig->catalogue().path() + QStringLiteral("/products/") +
                          QLatin1String(CardFlowRig::ProductKey) + QStringLiteral(".json")));

    QString pageBehindPopup;
    m_rig->popups().handle([&](PopupDialog* popup) {
        // The failed reply ends while the popup is open; the page must not move on behind it.
        QTest::qWait(300);
        // Read after the wait, so a page change made by the failed reply behind the open popup
        // would show here.
        pageBehindPopup = m_rig->pageName();
        popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root))); // no map yet: INSTALL MAP
    QVERIFY(m_rig->popups().waitForAnswered(1));
    // The handler waits 300 ms before it fills pageBehindPopup, and waitForAnswered may return
    // sooner, so the value itself is awaited.
    QTRY_VERIFY(!pageBehindPopup.isEmpty());
    QCOMPARE(pageBehindPopup, QStringLiteral("DownloadMapSDPage"));
    QCOMPARE(m_rig->popups().records().first().text, QStringLiteral("Updating new map version information failed."));
    // The failed report does not undo the card: the flow goes on to EjectSDPage with the image
    // written and the flag set.
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QVERIFY(Core::instance()->sdCardUpdated());
    QVERIFY(SimulatedDrives::readImage(root) == map);
    // The report went once more, unwatched.
    QTRY_COMPARE(m_rig->requestCount(QStringLiteral("action=transfer_sd")), 2);
    QCOMPARE(m_rig->popups().records().size(), 1);

    // The card counts as updated: the version report is made, fails too, and NEXT comes all the same.
    m_rig->popups().handle([](PopupDialog* popup) {
        QTest::qWait(300);
        popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    m_rig->drives().pull(QStringLiteral("card"));
    QVERIFY(m_rig->waitForPage(PageId::InformNewSDVersionPage, 2000));
    // The count includes the transfer report's popup from before, so 2 means that the version
    // report's popup was answered.
    QVERIFY(m_rig->popups().waitForAnswered(2));
    QCOMPARE(m_rig->popups().records().at(1).text, QStringLiteral("Updating new map version information failed."));
    QVERIFY(m_rig->button("NextButton")->isEnabled());
    // Holds the reports the service accepted: it was asked, but with its product file gone it took
    // none.
    QVERIFY(m_rig->service().reports().isEmpty());
    QVERIFY2(emissions.destroyedMidSignal().isEmpty(),
             qPrintable(QStringLiteral("a report went during its own %1").arg(emissions.destroyedMidSignal().join(QStringLiteral(", ")))));
}

void TestSdFlowTransfer::cardWithoutDownloadGoesToEject()
{
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, "old"));
    // A card with no content and no file name has no image to fetch, so the flow goes past the
    // download to EjectSDPage and leaves the 3 old bytes alone.
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), {}, {}, {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage, 2000));
    QVERIFY(SimulatedDrives::readImage(root) == "old");
    QVERIFY(m_rig->popups().records().isEmpty());
    QCOMPARE(m_rig->requestCount(QStringLiteral("/files/")), 0);
}

void TestSdFlowTransfer::versionReportDeadline()
{
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    const QByteArray map = image("new map ", 64 * 1024);
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));

    // The version report goes to a service that answers only after the wizard's deadline.
    ServiceLauncher slow(m_rig->catalogue().path());
    // The delay of 17000 ms is longer than the 16500 allowed below, so the popup cannot come from
    // a late answer. The separate database keeps this service's records apart from those of the
    // rig's own service.
    slow.setExtraArguments({ QStringLiteral("--delay"), QStringLiteral("/api/v2/=17000"), QStringLiteral("--database"),
                             m_rig->temporaryFolder() + QStringLiteral("/slow.sqlite") });
    QVERIFY(slow.start());
    // Redirected once EjectSDPage shows, when the transfer report is done with the rig's service;
    // the version report is the one left to run into the delay.
    slow.pointWizardHere();
    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->drives().pull(QStringLiteral("card"));
    QVERIFY(m_rig->waitForPage(PageId::InformNewSDVersionPage, 2000));
    QElapsedTimer clock;
    clock.start();
    QPushButton* next = m_rig->button("NextButton");
    // Two seconds into the wait nothing has been answered yet, so NEXT must still be closed.
    QTest::qWait(2000);
    QVERIFY2(!next->isEnabled(), "NEXT waits for the report");

    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    const qint64 waited = clock.elapsed();
    // The popup has to come between 14 and 16.5 seconds after the page, so it is the deadline that
    // ends the report: the answer would come at about 17.
    QVERIFY2(waited > 14000 && waited < 16500, qPrintable(QString::number(waited)));
    QCOMPARE(m_rig->popups().records().first().text, QStringLiteral("Updating new map version information failed."));
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(m_rig->pageName(), FlowWindow::expectedName(PageId::ViewMapOnPCPage));
    // Points the wizard back to the rig's service, since the slow one ends with this function.
    m_rig->service().pointWizardHere();
}

// The service takes the transfer report and never answers: after the report's deadline the user
// hears that it failed, and the card run goes on with the card written.
void TestSdFlowTransfer::transferReportDeadline()
{
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    const QByteArray map = image("new map ", 64 * 1024);
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    ServiceLauncher silent(m_rig->catalogue().path());
    // The delay covers /api/v2/ alone, so it does not hold up the image under /files/. At 120000
    // ms it is far beyond the 40 seconds the test waits, which leaves the deadline as the cause of
    // the popup.
    silent.setExtraArguments({ QStringLiteral("--delay"), QStringLiteral("/api/v2/=120000"), QStringLiteral("--database"),
                               m_rig->temporaryFolder() + QStringLiteral("/silent.sqlite") });
    QVERIFY(silent.start());
    // Redirected after startCardRun(), which worked with the rig's service, and before the written
    // card sends its report.
    silent.pointWizardHere();
    m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1, 40000));
    QCOMPARE(m_rig->popups().records().first().text, QStringLiteral("Updating new map version information failed."));
    // The card was written before the report went out, so the report's failure changes neither the
    // image nor sdCardUpdated().
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage, 5000));
    QVERIFY(SimulatedDrives::readImage(root) == map);
    QVERIFY(Core::instance()->sdCardUpdated());
    m_rig->service().pointWizardHere();
}

// The reports' answers are never read, and none is taken in beyond the cap on answers, whatever
// the service sends: the transfer report, its repeat and the version report all stop short of an
// answer far larger than the cap, count as failed reports and go on as such.
void TestSdFlowTransfer::oversizedReportAnswers_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("length announced") << true;
    QTest::newRow("length not announced") << false;
}

void TestSdFlowTransfer::oversizedReportAnswers()
{
    QFETCH(bool, announced);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    const QByteArray map = image("new map ", 64 * 1024);
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ { QStringLiteral("Alps"), map, QStringLiteral("alps.img"), {} } },
                                                   QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"))));
    // Made after startCardRun(), which needs the rig's service. From here its gets() counts the
    // reports: 2 for the transfer and 1 for the version.
    const OversizedService service(announced);
    QVERIFY(service.isReady());

    m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(updateCard(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1, 40000));
    QCOMPARE(m_rig->popups().records().first().text, QStringLiteral("Updating new map version information failed."));
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage, 5000));
    QVERIFY(Core::instance()->sdCardUpdated());
    QVERIFY(SimulatedDrives::readImage(root) == map);
    QTRY_COMPARE(service.gets(), 2);  // the transfer report went once more

    // The first answer was used up by the transfer report's popup; the version report's popup
    // needs one of its own.
    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->drives().pull(QStringLiteral("card"));
    QVERIFY(m_rig->waitForPage(PageId::InformNewSDVersionPage, 2000));
    QVERIFY(m_rig->popups().waitForAnswered(2, 40000));
    QCOMPARE(m_rig->popups().records().at(1).text, QStringLiteral("Updating new map version information failed."));
    QVERIFY(m_rig->button("NextButton")->isEnabled());
    QCOMPARE(service.gets(), 3);

    // Every answer ended by the wizard, each after a few megabytes at most (what the sockets
    // hold besides the cap).
    QTRY_COMPARE_WITH_TIMEOUT(service.openConnections(), 0, 20000);
    // Even the three answers together stay under half of one, so each was cut off early.
    QVERIFY2(service.bytesSent() < OversizedService::AnswerSize / 2, qPrintable(QString::number(service.bytesSent())));
}

// Card after card the image's download fails and the user gives up (NO), the popup open for a
// while each time with the event loop turning: no reply may go while one of its own signals is
// still under way (the toolkit uses it once its receivers return), whichever signal failed it.
void TestSdFlowTransfer::givingUpFailedDownloadsCardAfterCard_data()
{
    QTest::addColumn<FaultServer::Route>("route");
    const qint64 size = 256 * 1024;
    // Every GET fails; the size request is answered plainly.
    QTest::newRow("500") << FaultServer::Route::ofSize(size).answering(500).faultyFor(1000);
    // The fault is set to last for 1000, far more than the downloads of three cards, so no later
    // one succeeds by accident.
    QTest::newRow("404") << FaultServer::Route::ofSize(size).answering(404).faultyFor(1000);
    QTest::newRow("dropped connection") << FaultServer::Route::ofSize(size).dropping(64 * 1024).faultyFor(1000);
}

void TestSdFlowTransfer::givingUpFailedDownloadsCardAfterCard()
{
    QFETCH(FaultServer::Route, route);
    constexpr int Cards = 3;
    FaultServer server;
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/gmapsupp.img"), route);
    // Each card first gets a small image of its own in the catalogue. Its address is replaced
    // below, so the downloads go to the fault server.
    QList<CardFlowRig::Card> cards;
    for (int card = 1; card <= Cards; ++card)
        cards.append({ QStringLiteral("Alps %1").arg(card), image("alps ", 1024), QStringLiteral("alps%1.img").arg(card), {} });
    QJsonObject product = m_rig->cardProduct(cards, QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"));
    // toArray() and toObject() give copies: the changed entry has to be put back into the array,
    // and the array back into the product, or the run would still use the old addresses.
    QJsonArray described = product.value(QStringLiteral("subproducts_SD")).toArray();
    for (int card = 0; card < Cards; ++card) {
        QJsonObject entry = described.at(card).toObject();
        entry.insert(QStringLiteral("map"), server.url(QStringLiteral("/gmapsupp.img")).toString());
        described.replace(card, entry);
    }
    product.insert(QStringLiteral("subproducts_SD"), described);
    QVERIFY(m_rig->startCardRun(product));

    const ReplyEmissions emissions;
    for (int card = 1; card <= Cards; ++card) {
        const QString name = QStringLiteral("card%1").arg(card);
        const QString label = QStringLiteral("MAPS%1").arg(card);
        const QString root = m_rig->drives().insert(name, labelled(label));
        m_rig->popups().handle([](PopupDialog* popup) {
            // The handler returns at once and the button is pressed 200 ms later from the event
            // loop, which lets the failed reply finish its signals meanwhile. With popup as
            // context the timer is dropped if the popup goes first.
            QTimer::singleShot(200, popup, [popup] { pressPopupButton(popup, false); });
        });
        QVERIFY(updateCard(QStringLiteral("%1 (%2)").arg(label, root)));
        // The answered count runs over the whole test, so the card's number is the count to wait
        // for.
        QVERIFY(m_rig->popups().waitForAnswered(card, 20000));
        QCOMPARE(m_rig->popups().records().last().text, QStringLiteral("Download failed. Would you like to try again?"));
        QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
        // The catalogue images are filled with "alps ", so finding that text would mean that one
        // of them reached the card.
        QVERIFY(!SimulatedDrives::readImage(root).contains("alps"));
        // What the given-up reply still has queued arrives now.
        QTest::qWait(100);
        QVERIFY2(emissions.destroyedMidSignal().isEmpty(),
                 qPrintable(QStringLiteral("card %1: a reply went during its own %2")
                                .arg(card)
                                .arg(emissions.destroyedMidSignal().join(QStringLiteral(", ")))));
        m_rig->drives().pull(name);
        // After the last card the flow does not come back to InsertSDPage.
        if (card < Cards)
            QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));
    }
    QCOMPARE(m_rig->popups().records().size(), Cards);
    // No card was written, so no transfer is reported.
    QVERIFY(m_rig->reports(QStringLiteral("transfer_sd")).isEmpty());
}

QTEST_MAIN(TestSdFlowTransfer)
#include "tst_sdflow_transfer.moc"
