/*
 * Plays the card flow against simulated drives: cards are inserted and pulled through the rig, a
 * drive is chosen on the insert page, and the page, labels, buttons and popups that result are
 * compared. Each test gets its own CardFlowRig from init(), and the usual order is to insert a
 * drive and write its files, start the run with a product description, choose the drive by its
 * list label and wait for the next page. Drive changes reach the list by polling, so checks that
 * depend on them wait with a timeout. Answers to popups are set up before the step that opens
 * them.
 */
#include "app/needhelpdialog.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "cardflowrig.h"
#include "core/core.h"
#include "pages/sd/combobox.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

using Drive = SimulatedDrives::Drive;

// All other fields keep their defaults, which the tests treat as a plain, present card that is
// listed and accepted.
Drive labelled(const QString& label)
{
    Drive drive;
    drive.label = label;
    return drive;
}

// The colours the combo box painted into its edit field.
QSet<QRgb> paintedColours(QComboBox* box)
{
    const QImage image = box->grab().toImage();
    // Only the left two thirds of the width are sampled, so anything drawn in the right third does
    // not count. The mask drops the alpha byte, and colours looked up in the set need the same
    // mask: qRgb(255, 0, 0) becomes 0xff0000.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() * 2 / 3; ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return colours;
}

}

// QTest keeps column values as meta types, so addColumn<Drive> and QFETCH need this declaration.
// It has to stand outside the anonymous namespace and before their first use.
Q_DECLARE_METATYPE(SimulatedDrives::Drive)

// The first half of the card flow with simulated drives: the drive list as cards come and go,
// the choice of the card, the status page that follows, and the eject loop over the cards.
class TestSdFlowCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void driveList_data();
    void driveList();
    void readerListsItsCardOnceInserted();
    void pullingCardsMovesTheSelection();
    void cardChoice_data();
    void cardChoice();
    void readOnlyHelpOpensAbovePopup();
    void statusPage_data();
    void statusPage();
    void imageLength_data();
    void imageLength();
    void unfinishedImageGoesWhenTheCardIsChosen();
    void whatsChangedOpensTheChangelog();
    void ejectLoopWithoutUpdates();

private:
    // The defaults make the card's version older than the latest one, so a card that holds an
    // image leads to SDUpdatesAvailablePage.
    QJsonObject twoCards(const QString& sd = QStringLiteral("2024.2.0"),
                         const QString& latest = QStringLiteral("2025.1.0"));

    std::unique_ptr<CardFlowRig> m_rig;
};

void TestSdFlowCards::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestSdFlowCards::init()
{
    // QTest calls init() before each data row too, so no drive or popup record of the rig carries
    // over from one row to the next.
    m_rig = std::make_unique<CardFlowRig>();
    QVERIFY(m_rig->isReady());
}

void TestSdFlowCards::cleanup()
{
    m_rig.reset();
}

QJsonObject TestSdFlowCards::twoCards(const QString& sd, const QString& latest)
{
    return m_rig->cardProduct({ { QStringLiteral("Alps North"), "north", QStringLiteral("north.img"), {} },
                                { QStringLiteral("Alps South"), "south", QStringLiteral("south.img"), {} } },
                              sd, latest);
}

void TestSdFlowCards::driveList_data()
{
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("withLabel"); // listed as "LABEL (root)" rather than the bare root

    // A fixed medium is listed when it sits on USB and left out otherwise; usbDisk and internal
    // differ in that flag and in their labels.
    Drive usbDisk = labelled(QStringLiteral("BACKUP"));
    usbDisk.removable = false;
    usbDisk.usb = true;
    Drive internal = labelled(QStringLiteral("SYSTEM"));
    internal.removable = false;
    Drive emptyReader = labelled(QStringLiteral("MAPS"));
    emptyReader.present = false;

    QTest::newRow("labelled card") << labelled(QStringLiteral("MAPS")) << true << true;
    QTest::newRow("card without a label") << Drive() << true << false;
    QTest::newRow("USB disk reporting a fixed medium") << usbDisk << true << true;
    QTest::newRow("internal disk") << internal << false << false;
    QTest::newRow("reader without a card") << emptyReader << false << false;
}

void TestSdFlowCards::driveList()
{
    QFETCH(Drive, drive);
    QFETCH(bool, listed);
    QFETCH(bool, withLabel);
    // A plain card beside it shows when a scan has run.
    const QString marker = m_rig->drives().insert(QStringLiteral("zz-marker"));
    // The marker went in first but is expected last, so the list does not follow the order of
    // insertion.
    const QString root = m_rig->drives().insert(QStringLiteral("card"), drive);
    QVERIFY(m_rig->startCardRun(twoCards()));
    // Starting the run does not fill the list at once; the drives turn up with a later scan.
    QVERIFY(m_rig->driveLabels().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(m_rig->driveLabels().contains(marker), 3000);
    const QString label = withLabel ? QStringLiteral("%1 (%2)").arg(drive.label, root) : root;
    // Waiting for the marker gives the rows with listed = false their meaning: a scan has run and
    // found the marker, so the drive's absence is a decision and not a matter of timing.
    const QStringList expected = listed ? QStringList { label, marker } : QStringList { marker };
    QCOMPARE(m_rig->driveLabels(), expected);
}

void TestSdFlowCards::readerListsItsCardOnceInserted()
{
    Drive reader = labelled(QStringLiteral("MAPS"));
    reader.present = false;
    const QString root = m_rig->drives().insert(QStringLiteral("reader"), reader);
    QVERIFY(m_rig->startCardRun(twoCards()));
    // Long enough for two polls at half a second each, so an empty list means that the reader was
    // scanned and passed over.
    QTest::qWait(1200);
    QVERIFY(m_rig->driveLabels().isEmpty());
    QVERIFY(!m_rig->button("ContinueButton")->isEnabled());

    // The same name again replaces the empty reader with one that holds a card. The root from the
    // first insert stays valid, as the expected label below shows.
    m_rig->drives().insert(QStringLiteral("reader"), labelled(QStringLiteral("MAPS")));
    QElapsedTimer clock;
    clock.start();
    // The generous timeout only bounds the wait; the check on the clock below sets the real limit
    // of one second.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->driveLabels(), QStringList { QStringLiteral("MAPS (%1)").arg(root) }, 3000);
    QVERIFY2(clock.elapsed() < 1000, "a poll every half second");
    QVERIFY(m_rig->button("ContinueButton")->isEnabled());
}

void TestSdFlowCards::pullingCardsMovesTheSelection()
{
    SimulatedDrives& drives = m_rig->drives();
    const QString a = drives.insert(QStringLiteral("a"));
    const QString b = drives.insert(QStringLiteral("b"));
    const QString c = drives.insert(QStringLiteral("c"));
    QVERIFY(m_rig->startCardRun(twoCards()));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->driveLabels(), (QStringList { a, b, c }), 3000);
    // The cast proves that the page uses the project's own ComboBox, whose shownText() is needed
    // further down.
    auto* list = qobject_cast<ComboBox*>(m_rig->driveList());
    QVERIFY(list);
    QCOMPARE(list->currentIndex(), 0);
    list->setCurrentIndex(2);

    // The unselected card goes: the choice stays.
    drives.pull(QStringLiteral("a"));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->driveLabels(), (QStringList { b, c }), 3000);
    // Compared by text because the index shifts: c moves from 2 to 1 once a has left the list.
    QCOMPARE(list->currentText(), c);

    // The selected card goes: the first one left is selected.
    drives.pull(QStringLiteral("c"));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->driveLabels(), QStringList { b }, 3000);
    QCOMPARE(list->currentText(), b);
    QVERIFY(m_rig->button("ContinueButton")->isEnabled());
    // Colours no style uses, so the painted text tells which one it was drawn in.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Normal, QPalette::Text, QColor(255, 0, 0));
    // Inactive is set along with Normal, since the test window may not be the active one when it
    // is painted.
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 0, 255));
    list->setPalette(palette);
    const QSet<QRgb> withCard = paintedColours(list);
    QVERIFY2(withCard.contains(qRgb(255, 0, 0) & 0xffffff), "a drive is drawn in the normal text colour");

    // None left: the placeholder in the disabled text colour, and no way on.
    drives.pull(QStringLiteral("b"));
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 0, 3000);
    QCOMPARE(list->currentIndex(), -1);
    // With no current item there is no item text to compare, so the placeholder is read through
    // shownText().
    QCOMPARE(list->shownText(), QStringLiteral("No drive detected"));
    QVERIFY(!m_rig->button("ContinueButton")->isEnabled());
    // The list still has the test palette, so blue can only come from the disabled role and red
    // from the normal one.
    const QSet<QRgb> placeholder = paintedColours(list);
    QVERIFY2(placeholder.contains(qRgb(0, 0, 255) & 0xffffff), "the placeholder is drawn in the disabled colour");
    QVERIFY(!placeholder.contains(qRgb(255, 0, 0) & 0xffffff));
    QCOMPARE(m_rig->pageName(), QStringLiteral("InsertSDPage"));
}

// Three rules meet in these rows. A GPS device file on the card means refusal even beside an
// image. A Garmin vendor or product name means refusal only without an image. A read-only card is
// refused although it holds an image.
void TestSdFlowCards::cardChoice_data()
{
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<bool>("gpsXml");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("refusal"); // popup header, empty when the card is taken
    QTest::addColumn<QString>("refusalText");

    const QString gpsText = QStringLiteral(
        "The selected device is your GPS, not your preprogrammed card.<br/><br/>Please remove the <b>microSD card</b> "
        "from your GPS, insert it in your computer (with an adapter or card reader if needed), then select it in "
        "the list.");
    Drive garmin = labelled(QStringLiteral("CARD"));
    garmin.vendor = QStringLiteral("Garmin");
    garmin.product = QStringLiteral("Card Reader");
    Drive garminProduct = labelled(QStringLiteral("CARD"));
    // Upper case and in the product field, so neither the spelling "Garmin" nor the vendor field
    // alone may decide.
    garminProduct.product = QStringLiteral("GARMIN Flash");
    Drive locked = labelled(QStringLiteral("CARD"));
    locked.readOnly = true;

    QTest::newRow("GPS unit holding a map image") << labelled(QStringLiteral("CARD")) << true << true
                                                  << "THIS IS YOUR GPS" << gpsText;
    QTest::newRow("Garmin device without an image") << garmin << false << false << "THIS IS YOUR GPS" << gpsText;
    QTest::newRow("Garmin in the product, no image") << garminProduct << false << false << "THIS IS YOUR GPS"
                                                     << gpsText;
    QTest::newRow("Garmin device holding an image is the card") << garmin << false << true << "" << "";
    QTest::newRow("read-only card") << locked << false << true << "ERROR" << "Please disable read-only mode.";
    QTest::newRow("plain card") << labelled(QStringLiteral("CARD")) << false << true << "" << "";
}

void TestSdFlowCards::cardChoice()
{
    QFETCH(Drive, drive);
    QFETCH(bool, gpsXml);
    QFETCH(bool, image);
    QFETCH(QString, refusal);
    QFETCH(QString, refusalText);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), drive);
    // The files have to be on the card before it is chosen, because the choice is judged by what
    // the card holds at that moment.
    if (gpsXml)
        QVERIFY(SimulatedDrives::writeGarminDeviceXml(root));
    if (image)
        QVERIFY(SimulatedDrives::writeImage(root, "old map"));
    QVERIFY(m_rig->startCardRun(twoCards()));

    if (!refusal.isEmpty())
        m_rig->popups().press(PopupAnswerer::Right);
    QVERIFY(m_rig->chooseDrive(QStringLiteral("CARD (%1)").arg(root)));

    if (refusal.isEmpty()) {
        QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
        // The path is stored only for a card that is taken; the refused rows check below that it
        // is still empty.
        QCOMPARE(Core::instance()->sdCardPath(), root);
        QVERIFY(m_rig->popups().records().isEmpty());
        return;
    }
    QVERIFY(m_rig->popups().waitForAnswered(1));
    const PopupRecord popup = m_rig->popups().records().first();
    QCOMPARE(popup.header, refusal);
    QCOMPARE(popup.text, refusalText);
    // An empty left text means that the popup offers a single button, the one for going back.
    QCOMPARE(popup.leftButton, QString());
    QCOMPARE(popup.rightButton, QStringLiteral("\u227A BACK"));
    // Of the refused rows only the read-only one offers help, so the drive's flag doubles as the
    // expected value.
    QCOMPARE(popup.needHelpShown, drive.readOnly);
    QCOMPARE(m_rig->pageName(), QStringLiteral("InsertSDPage"));
    QVERIFY(Core::instance()->sdCardPath().isEmpty());
    // The card stays on offer for another try; the list keeps polling.
    QCOMPARE(m_rig->driveLabels(), QStringList { QStringLiteral("CARD (%1)").arg(root) });
}

// Nests two modal dialogs. The handler clicks the help button of the popup, and a timer then
// inspects the help dialog, closes it and has the popup answered by a second timer.
void TestSdFlowCards::readOnlyHelpOpensAbovePopup()
{
    Drive locked = labelled(QStringLiteral("LOCKED"));
    locked.readOnly = true;
    const QString root = m_rig->drives().insert(QStringLiteral("card"), locked);
    QVERIFY(m_rig->startCardRun(twoCards()));

    bool helpShown = false;
    bool popupBehind = false;
    bool pictureShown = false;
    // The picture is recognised by its pixels, so the test does not depend on the name of the
    // label that shows it.
    const QImage expected = QPixmap(QStringLiteral(":/images/sd-disable-read-only.png")).toImage();
    m_rig->popups().handle([&](PopupDialog* popup) {
        // The help dialog runs modally over the popup; look at it from a timer, then close both.
        QTimer::singleShot(200, popup, [&, popup] {
            auto* help = qobject_cast<NeedHelpDialog*>(QApplication::activeModalWidget());
            helpShown = help != nullptr;
            popupBehind = popup->isVisible();
            if (help) {
                for (QLabel* label : help->findChildren<QLabel*>()) {
                    if (!label->pixmap().isNull() && label->pixmap().toImage() == expected)
                        pictureShown = true;
                }
                help->accept();
            }
            // The short delay lets the help dialog's own event loop end before the button of the
            // popup beneath it is clicked.
            QTimer::singleShot(50, popup, [popup] {
                popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
            });
        });
        // This click comes last because it may not return until the help dialog has closed; a
        // timer set after it would come too late to look at that dialog.
        popup->findChild<QPushButton*>(QStringLiteral("NeedHelpButton"))->click();
    });
    QVERIFY(m_rig->chooseDrive(QStringLiteral("LOCKED (%1)").arg(root)));
    QVERIFY(m_rig->popups().waitForAnswered(1));
    // The flags are filled in by timers that run while the popup is up, so they are read only once
    // no popup is running.
    QTRY_VERIFY(!PopupAnswerer::runningPopup());
    QVERIFY(helpShown);
    QVERIFY(popupBehind);
    QVERIFY(pictureShown);
    QCOMPARE(m_rig->pageName(), QStringLiteral("InsertSDPage"));
}

// The versions matter only when an image is on the card: 2023.1.0 against 2024.2.0 offers the
// update, while equal or newer card versions count as up to date. Without an image the page offers
// the installation.
void TestSdFlowCards::statusPage_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("sd");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("info");       // part of InfoLabel's text
    QTest::addColumn<QStringList>("buttons"); // shown, in the order of the row
    QTest::addColumn<int>("pressFirst");     // page after the first button

    // Two placeholders, filled by one arg() call with the card's version and the latest one. The
    // five no-break spaces between them are part of the compared text.
    const QString versions = QStringLiteral("Your version: <span style=\" font-weight:600;\">%1<br/></span>")
                             + QString(5, QChar(0x00A0))
                             + QStringLiteral("Available version: <span style=\" font-weight:600;\">%2</span>");
    QTest::newRow("update available")
        << true << "2023.1.0" << "2024.2.0" << int(PageId::SDUpdatesAvailablePage)
        << versions.arg(QStringLiteral("2023.1.0"), QStringLiteral("2024.2.0"))
        << QStringList { QStringLiteral("SKIP"), QStringLiteral("UPDATE NOW \u227B") } << int(PageId::EjectSDPage);
    const QString upToDate = QStringLiteral("<p>Your version: <span style=\" font-weight:600;\">%1<br/></span>"
                                            "Available version: <span style=\" font-weight:600;\">%2</span></p>");
    QTest::newRow("equal versions")
        << true << "2024.2.0" << "2024.2.0" << int(PageId::NoSDUpdatesAvailablePage)
        << upToDate.arg(QStringLiteral("2024.2.0"), QStringLiteral("2024.2.0"))
        << QStringList { QStringLiteral("REINSTALL MAP"), QStringLiteral("NEXT \u227B") }
        << int(PageId::DownloadMapSDPage);
    QTest::newRow("card newer than the latest")
        << true << "2025.1.0" << "2024.2.0" << int(PageId::NoSDUpdatesAvailablePage)
        << upToDate.arg(QStringLiteral("2025.1.0"), QStringLiteral("2024.2.0"))
        << QStringList { QStringLiteral("REINSTALL MAP"), QStringLiteral("NEXT \u227B") }
        << int(PageId::DownloadMapSDPage);
    // The same versions as in the first row, yet there is no update page and the card's own
    // version is not shown, because no image backs it.
    QTest::newRow("no map on the card, whatever the versions")
        << false << "2023.1.0" << "2024.2.0" << int(PageId::NoSDUpdatesAvailablePage)
        << QStringLiteral("<p>Available version: <span style=\" font-weight:600;\">2024.2.0</span></p>")
        << QStringList { QStringLiteral("INSTALL MAP") } << int(PageId::DownloadMapSDPage);
}

void TestSdFlowCards::statusPage()
{
    QFETCH(bool, image);
    QFETCH(QString, sd);
    QFETCH(QString, latest);
    QFETCH(int, page);
    QFETCH(QString, info);
    QFETCH(QStringList, buttons);
    QFETCH(int, pressFirst);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    if (image)
        QVERIFY(SimulatedDrives::writeImage(root, "old map"));
    QVERIFY(m_rig->startCardRun(twoCards(sd, latest)));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId(page)));

    const QString text = m_rig->labelText("InfoLabel");
    // Only a part is compared, since the label may wrap the expected text in further markup.
    QVERIFY2(text.contains(info), qPrintable(text));
    QList<QPushButton*> actions;
    for (QPushButton* b : m_rig->page()->findChildren<QPushButton*>()) {
        // The action buttons are told from the page's other buttons by their height, so a change
        // of that height in the layout has to be made here as well.
        if (b->isVisible() && b->height() == 65)
            actions.append(b);
    }
    // findChildren follows the object tree and not the layout, so the row is sorted from left to
    // right. x() is relative to the parent, which makes the order hold for buttons that share one.
    std::sort(actions.begin(), actions.end(), [](QPushButton* l, QPushButton* r) { return l->x() < r->x(); });
    QStringList shown;
    for (QPushButton* b : actions)
        shown.append(b->text());
    QCOMPARE(shown, buttons);
    if (!image)
        QCOMPARE(m_rig->labelText("InfoLabelTop"), QStringLiteral("No map was found\non your preprogrammed card."));
    else if (page == int(PageId::NoSDUpdatesAvailablePage))
        QCOMPARE(m_rig->labelText("InfoLabelTop"),
                 QStringLiteral("Your map is already\nup to date on your preprogrammed card."));

    // The card goes, so a page that follows with the eject step moves on by itself; the test
    // only looks at where the first button leads.
    QTest::mouseClick(actions.first(), Qt::LeftButton);
    // Read straight after the click, without a wait: the page has to change within the click
    // itself.
    QCOMPARE(m_rig->pageName(), FlowWindow::expectedName(PageId(pressFirst)));
}

// The length is checked before the version. With 9 bytes announced, images of 5 and 18 bytes both
// count as damaged, the latter although 2024.2.0 is older than 2025.1.0. The contents are not
// compared: "old map 2" also has 9 bytes and passes as an older map.
void TestSdFlowCards::imageLength_data()
{
    QTest::addColumn<bool>("announced"); // the description gives the length of the image it serves
    QTest::addColumn<QByteArray>("onCard");
    QTest::addColumn<QString>("sd");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("top"); // InfoLabelTop of NoSDUpdatesAvailablePage

    const QString upToDate = QStringLiteral("Your map is already\nup to date on your preprogrammed card.");
    const QString damaged = QStringLiteral("The map on your preprogrammed card\nis incomplete or damaged.");
    // The product serves "north map" (9 bytes); its latest version is 2025.1.0.
    QTest::newRow("announced length, update available")
        << true << QByteArray("old map 2") << "2024.2.0" << int(PageId::SDUpdatesAvailablePage) << QString();
    QTest::newRow("announced length, up to date")
        << true << QByteArray("north map") << "2025.1.0" << int(PageId::NoSDUpdatesAvailablePage) << upToDate;
    QTest::newRow("cut short, same version")
        << true << QByteArray("north") << "2025.1.0" << int(PageId::NoSDUpdatesAvailablePage) << damaged;
    QTest::newRow("longer than announced, update available")
        << true << QByteArray("north map and more") << "2024.2.0" << int(PageId::NoSDUpdatesAvailablePage) << damaged;
    // The same 5 bytes as in the cut short row, but with no length to compare against the version
    // alone decides.
    QTest::newRow("length not announced")
        << false << QByteArray("north") << "2025.1.0" << int(PageId::NoSDUpdatesAvailablePage) << upToDate;
}

void TestSdFlowCards::imageLength()
{
    QFETCH(bool, announced);
    QFETCH(QByteArray, onCard);
    QFETCH(QString, sd);
    QFETCH(int, page);
    QFETCH(QString, top);
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, onCard));
    CardFlowRig::Card card { QStringLiteral("Alps North"), "north map", QStringLiteral("north.img"), {} };
    // When this is false the product description leaves out the length, although the image served
    // is the same.
    card.announceSize = announced;
    QVERIFY(m_rig->startCardRun(m_rig->cardProduct({ card }, sd, QStringLiteral("2025.1.0"))));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId(page)));
    // The update page is reached only with a sound image, and getting there is all that its row
    // checks.
    if (page != int(PageId::NoSDUpdatesAvailablePage))
        return;
    QCOMPARE(m_rig->labelText("InfoLabelTop"), top);
    // Taken from the expected text, so the rows need no further column for the button checks.
    const bool damaged = top.contains(QStringLiteral("damaged"));
    // A damaged map is not skipped: installing it again is the only way on.
    QCOMPARE(m_rig->button("ReinstallButton")->text(), damaged ? QStringLiteral("INSTALL MAP")
                                                              : QStringLiteral("REINSTALL MAP"));
    QCOMPARE(m_rig->button("NextButton")->isVisible(), !damaged);
    // For a damaged map the card's own version is left out, just as it is for a card without a
    // map.
    if (damaged)
        QCOMPARE(m_rig->labelText("InfoLabel"),
                 QStringLiteral("<html><head/><body><p>Available version: <span style=\" font-weight:600;\">"
                                "2025.1.0</span></p></body></html>"));
}

void TestSdFlowCards::unfinishedImageGoesWhenTheCardIsChosen()
{
    // Left by a copy that the card's removal cut short.
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, "old map"));
    {
        // The block ends the file's lifetime, which flushes and closes it before the run has to
        // delete it.
        QFile part(SimulatedDrives::unfinishedImagePath(root));
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.write("half of a new map") > 0);
    }
    QVERIFY(m_rig->startCardRun(twoCards()));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
    // The removal may finish after the page has appeared, so it is waited for.
    QTRY_VERIFY(!QFileInfo::exists(SimulatedDrives::unfinishedImagePath(root)));
    // Only the leftover goes; the complete image beside it keeps its contents.
    QCOMPARE(SimulatedDrives::readImage(root), QByteArray("old map"));
}

void TestSdFlowCards::whatsChangedOpensTheChangelog()
{
    // Created before the click, so that it is there to catch the address the button opens.
    UrlRecorder browser;
    const QString root = m_rig->drives().insert(QStringLiteral("card"), labelled(QStringLiteral("MAPS")));
    QVERIFY(SimulatedDrives::writeImage(root, "old map"));
    QJsonObject product = twoCards();
    QVERIFY(m_rig->startCardRun(product));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("MAPS (%1)").arg(root)));
    QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
    m_rig->click("WhatsChangedButton");
    QCOMPARE(browser.opened().size(), 1);
    // The leading slash makes the path replace that of the service's root address instead of
    // extending it.
    QCOMPARE(browser.opened().first(), m_rig->service().rootUrl().resolved(QUrl(QStringLiteral("/changelog"))));
    QCOMPARE(m_rig->pageName(), QStringLiteral("SDUpdatesAvailablePage"));
}

void TestSdFlowCards::ejectLoopWithoutUpdates()
{
    SimulatedDrives& drives = m_rig->drives();
    const QString north = drives.insert(QStringLiteral("north"), labelled(QStringLiteral("NORTH")));
    QVERIFY(SimulatedDrives::writeImage(north, "old north"));
    QVERIFY(m_rig->startCardRun(twoCards()));
    // The insert page names the card it asks for, here the first one in the product.
    QVERIFY2(m_rig->labelText("InfoLabel").contains(QStringLiteral("600;\">Alps North</span>")),
             qPrintable(m_rig->labelText("InfoLabel")));

    // First card skipped: still to be taken out before the next one is asked for.
    QVERIFY(m_rig->chooseDrive(QStringLiteral("NORTH (%1)").arg(north)));
    QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
    m_rig->click("SkipButton");
    QVERIFY(m_rig->waitForPage(PageId::EjectSDPage));
    QCOMPARE(m_rig->labelText("InfoLabel"), QStringLiteral("Please eject your preprogrammed card or device."));
    // Longer than one poll, so the eject page has looked at the drives and stayed because the card
    // is still in.
    QTest::qWait(800);
    QCOMPARE(m_rig->pageName(), QStringLiteral("EjectSDPage"));
    // Skipping alone does not move on to the next card; the index goes from 0 to 1 only after the
    // card has been pulled.
    QCOMPARE(Core::instance()->sdCardIndex(), 0);
    drives.pull(QStringLiteral("north"));
    QVERIFY(m_rig->waitForPage(PageId::InsertSDPage, 2000));
    QCOMPARE(Core::instance()->sdCardIndex(), 1);
    QVERIFY(m_rig->labelText("InfoLabel").contains(QStringLiteral("600;\">Alps South</span>")));

    // Second card skipped as well, but pulled first: the eject page finds it gone already.
    const QString south = drives.insert(QStringLiteral("south"), labelled(QStringLiteral("SOUTH")));
    QVERIFY(SimulatedDrives::writeImage(south, "same"));
    QVERIFY(m_rig->chooseDrive(QStringLiteral("SOUTH (%1)").arg(south)));
    QVERIFY(m_rig->waitForPage(PageId::SDUpdatesAvailablePage));
    // Pulled while the status page is still up, and the skip button has to work without the card.
    drives.pull(QStringLiteral("south"));
    m_rig->click("SkipButton");
    QElapsedTimer clock;
    // Started after the click, so it measures how long the eject page takes to give way. The wait
    // below allows 3000 ms, but the check on the clock asks for less than 1200.
    clock.start();
    // No card was written in this run: no version report, straight to the PC offer.
    QVERIFY(m_rig->waitForPage(PageId::ViewMapOnPCPage, 3000));
    QVERIFY2(clock.elapsed() < 1200, "an eject page finding the card gone moves on within a poll");
    // One past the last of the two cards, which ends the loop.
    QCOMPARE(Core::instance()->sdCardIndex(), 2);
    QVERIFY(m_rig->reports(QStringLiteral("transfer_sd")).isEmpty());
    QVERIFY(m_rig->reports(QStringLiteral("update_info_sd")).isEmpty());
    // Skipping and pulling cards raised no popup anywhere in the loop.
    QVERIFY(m_rig->popups().records().isEmpty());
}

QTEST_MAIN(TestSdFlowCards)
#include "tst_sdflow_cards.moc"
