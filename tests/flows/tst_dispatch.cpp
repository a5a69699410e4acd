#include "app/mainwindow.h"
#include "app/pagefactory.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "flowrig.h"
#include "productrun.h"
#include "urlrecorder.h"
#include "winerecorder.h"
#include "programexit.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <memory>

namespace {

QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

}

// Where the pages around the lookup lead: the question on installed maps, the split into the
// card and PC flows after the firmware advice, and the closing page.
class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyIdBuildsItsOwnPage_data();
    void everyIdBuildsItsOwnPage();
    void installUpdateUninstall_data();
    void installUpdateUninstall();
    void cardProductStartsAtTheFirstCard_data();
    void cardProductStartsAtTheFirstCard();
    void pcProduct_data();
    void pcProduct();
    void firmwareButtonOpensTheProductsAddress_data();
    void firmwareButtonOpensTheProductsAddress();
    void thankYouButtons_data();
    void thankYouButtons();
    void thankYouLinks_data();
    void thankYouLinks();
    void linkThatNoBrowserOpens_data();
    void linkThatNoBrowserOpens();
    void thankYouOpensBaseCamp();
    void updateAnotherProductStartsANewRun();
    // Leaves the process's event loop: the last case of the program.
    void exitEndsWithCodeZero();

private:
    // Looks `product` up through the lookup page, which leads to the firmware page.
    QWidget* lookUp(const QJsonObject& product);

    std::unique_ptr<FlowRig> m_rig;
};

void TestDispatch::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestDispatch::init()
{
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(m_rig->isServing());
    m_rig->openWindow();
}

void TestDispatch::cleanup()
{
    m_rig.reset();
}

QWidget* TestDispatch::lookUp(const QJsonObject& product)
{
    return ProductRun::lookUp(m_rig->window(), m_rig->catalogue(), product, QStringLiteral("KEY-D"));
}

void TestDispatch::everyIdBuildsItsOwnPage_data()
{
    QTest::addColumn<int>("id");
    for (int id = 0; id < int(PageId::EndOfPages); ++id)
        QTest::newRow(qPrintable(FlowWindow::expectedName(PageId(id)))) << id;
}

// The factory against the names the flows expect: two pages swapped in it fail here.
void TestDispatch::everyIdBuildsItsOwnPage()
{
    QFETCH(int, id);
    const QString expected = FlowWindow::expectedName(PageId(id));
    QVERIFY2(expected != QLatin1String("PlaceholderPage"), "the flows expect no page for this id");
    const std::unique_ptr<QWidget> page(createPage(PageId(id)));
    QVERIFY(page);
    QCOMPARE(QString::fromLatin1(page->metaObject()->className()), expected);
    QCOMPARE(page->objectName(), expected);
    QVERIFY(!createPage(PageId::EndOfPages));
}

void TestDispatch::installUpdateUninstall_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("next");
    QTest::newRow("INSTALL / UPDATE") << "InstallUpdateButton" << int(PageId::HighSpeedConnectionRequiredPage);
    QTest::newRow("UNINSTALL") << "UninstallButton" << int(PageId::SelectProductsPage);
}

void TestDispatch::installUpdateUninstall()
{
    QFETCH(QString, pressed);
    QFETCH(int, next);
    QWidget* page = m_rig->window().goTo(PageId::InstallUpdateUninstallPage);
    QCOMPARE(page->objectName(), QStringLiteral("InstallUpdateUninstallPage"));
    const QString question = page->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
    QVERIFY2(question.endsWith(QStringLiteral("your PC?</p></body></html>")), qPrintable(question));
    QVERIFY(!question.contains(QStringLiteral("%1")));
    for (const char* name : { "UninstallButton", "InstallUpdateButton" }) {
        QCOMPARE(button(page, name)->height(), 65);
    }

    QTest::mouseClick(button(page, pressed.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId(next)));
}

void TestDispatch::cardProductStartsAtTheFirstCard_data()
{
    QTest::addColumn<int>("earlierIndex");
    QTest::newRow("first run") << 0;
    QTest::newRow("after an earlier card run") << 3;
}

void TestDispatch::cardProductStartsAtTheFirstCard()
{
    QFETCH(int, earlierIndex);
    Core* core = Core::instance();
    core->setSdCardIndex(earlierIndex);
    core->setSdCardUpdated(true);

    QWidget* page = lookUp(json(R"({"product_name": "Alps cards", "format": "SD",
        "subproducts_SD": [ { "name": "North", "map": "/files/north.img", "md5": "" } ]})"));
    QVERIFY(page);
    QVERIFY2(!core->sdCardUpdated(), "the lookup starts a new product run");
    QCOMPARE(core->sdCardIndex(), earlierIndex);
    QTest::mouseClick(button(page, "NextButton"), Qt::LeftButton);

    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId::InsertSDPage));
    QCOMPARE(core->sdCardIndex(), 0);
    QVERIFY(m_rig->popups().records().isEmpty());
}

void TestDispatch::pcProduct_data()
{
    QTest::addColumn<QString>("baseCamp"); // installed version, or empty
    QTest::addColumn<QString>("answer");   // "BACK", "NEXT", or empty: no popup expected
    QTest::addColumn<int>("next");         // -1: stays on UpdateFirmwarePage
    QTest::newRow("BaseCamp 4.6.2") << "4.6.2" << "" << int(PageId::CloseGarminPage);
    QTest::newRow("BaseCamp 5.0.0") << "5.0.0" << "" << int(PageId::CloseGarminPage);
    QTest::newRow("no BaseCamp, BACK") << "" << "BACK" << -1;
    QTest::newRow("no BaseCamp, NEXT") << "" << "NEXT" << int(PageId::DownloadBaseCampPage);
    QTest::newRow("BaseCamp 4.6.1 is too old, NEXT") << "4.6.1" << "NEXT" << int(PageId::DownloadBaseCampPage);
}

void TestDispatch::pcProduct()
{
    QFETCH(QString, baseCamp);
    QFETCH(QString, answer);
    QFETCH(int, next);
    if (!baseCamp.isEmpty()) {
        const QVersionNumber version = QVersionNumber::fromString(baseCamp);
        QVERIFY(m_rig->home().addBaseCamp(quint16(version.majorVersion()), quint16(version.minorVersion()),
                                          quint16(version.microVersion())));
    }
    QPointer<QWidget> page = lookUp(json(R"({"product_name": "Alps", "format": "PC"})"));
    QVERIFY(page);

    bool pageHiddenMeanwhile = false;
    if (!answer.isEmpty()) {
        m_rig->popups().handle([&](PopupDialog* dialog) {
            pageHiddenMeanwhile = !page->isVisible();
            const char* name = answer == QLatin1String("NEXT") ? "RightPopupButton" : "LeftPopupButton";
            dialog->findChild<QPushButton*>(QLatin1String(name))->click();
        });
    }
    QTest::mouseClick(button(page, "NextButton"), Qt::LeftButton);

    if (answer.isEmpty()) {
        QVERIFY(m_rig->popups().records().isEmpty());
    } else {
        QCOMPARE(m_rig->popups().records().size(), 1);
        const PopupRecord shown = m_rig->popups().records().first();
        QCOMPARE(shown.header, QStringLiteral("GARMIN BASECAMP REQUIRED"));
        QCOMPARE(shown.text, QStringLiteral("Garmin BaseCamp (version 4.6.2 or higher) must be installed on "
                                            "your PC before you can install your map."));
        QCOMPARE(shown.leftButton, QStringLiteral("\u227A BACK"));
        QCOMPARE(shown.rightButton, QStringLiteral("NEXT \u227B"));
        QVERIFY(pageHiddenMeanwhile);
    }
    if (next >= 0) {
        QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId(next)));
        return;
    }
    // BACK: the page is there again and works as before.
    QCOMPARE(m_rig->window().currentPage(), page.data());
    QVERIFY(page->isVisible());
    m_rig->popups().press(PopupAnswerer::Right);
    QTest::mouseClick(button(page, "NextButton"), Qt::LeftButton);
    QCOMPARE(m_rig->popups().records().size(), 2);
    QCOMPARE(m_rig->window().currentPageName(), FlowWindow::expectedName(PageId::DownloadBaseCampPage));
}

void TestDispatch::firmwareButtonOpensTheProductsAddress_data()
{
    QTest::addColumn<QString>("address"); // as the product names it; empty: none
    QTest::addColumn<QString>("opened");  // relative to the service's root; empty: nothing opens
    QTest::newRow("address on the site") << "/gps-firmware" << "gps-firmware";
    QTest::newRow("no address") << "" << "";
    QTest::newRow("a program on the disk") << "file:///C:/Windows/System32/calc.exe" << "";
    QTest::newRow("a script") << "javascript:alert(document.cookie)" << "";
    QTest::newRow("a network share") << "smb://server/share/setup.exe" << "";
    QTest::newRow("a web address with a password in it") << "https://user:secret@example.com/" << "";
}

void TestDispatch::firmwareButtonOpensTheProductsAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QJsonObject product = json(R"({"product_name": "Alps", "format": "PC"})");
    if (!address.isEmpty())
        product.insert(QStringLiteral("update_gps_firmware_url"), address);
    QWidget* page = lookUp(product);
    QVERIFY(page);

    UrlRecorder browser;
    QTest::mouseClick(button(page, "UpdateFirmwareButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPage(), page);
    const QList<QUrl> expected =
        opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { m_rig->service().rootUrl().resolved(QUrl(opened)) };
    QCOMPARE(browser.opened(), expected);
}

void TestDispatch::thankYouButtons_data()
{
    QTest::addColumn<bool>("baseCamp");
    QTest::addColumn<QStringList>("shown");
    const QStringList common { QStringLiteral("ReviewButton"), QStringLiteral("LearningCenterButton"),
                               QStringLiteral("UpdateAnotherButton"), QStringLiteral("ExitButton") };
    QTest::newRow("without BaseCamp: four and EXIT") << false << common;
    QTest::newRow("with BaseCamp: five and EXIT")
        << true << QStringList(common).replaceInStrings(QStringLiteral("ReviewButton"),
                                                         QStringLiteral("ReviewButton|GarminBaseCampButton"));
}

void TestDispatch::thankYouButtons()
{
    QFETCH(bool, baseCamp);
    QFETCH(QStringList, shown);
    if (baseCamp)
        QVERIFY(m_rig->home().addBaseCamp(4, 6, 2));
    QWidget* page = m_rig->window().goTo(PageId::ThankYouPage);
    QCOMPARE(page->objectName(), QStringLiteral("ThankYouPage"));

    QStringList visible;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->isVisible())
            visible << b->objectName();
    }
    QStringList expected = shown.join(QLatin1Char('|')).split(QLatin1Char('|'));
    expected.sort();
    visible.sort();
    QCOMPARE(visible, expected);
    QCOMPARE(button(page, "ExitButton")->height(), 65);
}

void TestDispatch::thankYouLinks_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("path");
    QTest::newRow("review") << "ReviewButton" << "/review";
    QTest::newRow("learning center") << "LearningCenterButton" << "/en/support/learning-center/";
}

void TestDispatch::thankYouLinks()
{
    QFETCH(QString, pressed);
    QFETCH(QString, path);
    QWidget* page = m_rig->window().goTo(PageId::ThankYouPage);
    UrlRecorder browser;
    QPushButton* link = button(page, pressed.toLatin1().constData());
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPage(), page);

    QUrl expected = m_rig->service().rootUrl();
    expected.setPath(path);
    QCOMPARE(browser.opened(), (QList<QUrl> { expected, expected }));

    // The address is a page the site really has.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(expected)));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

void TestDispatch::linkThatNoBrowserOpens_data()
{
    QTest::addColumn<QString>("firmwareAddress"); // empty: the review link of the last page
    QTest::addColumn<QString>("shown");           // relative to the service's root
    QTest::addColumn<bool>("copyButton");         // false: selected in the text and copied with Ctrl+C
    QTest::newRow("review, copied with the button") << "" << "review" << true;
    QTest::newRow("firmware address with a query, copied from the text")
        << "/gps-firmware?model=A&region=EU-north-and-south-alpine" << "gps-firmware?model=A&region=EU-north-and-south-alpine"
        << false;
}

void TestDispatch::linkThatNoBrowserOpens()
{
    QFETCH(QString, firmwareAddress);
    QFETCH(QString, shown);
    QFETCH(bool, copyButton);
    QWidget* page = nullptr;
    const char* link = "ReviewButton";
    if (firmwareAddress.isEmpty()) {
        page = m_rig->window().goTo(PageId::ThankYouPage);
    } else {
        QJsonObject product = json(R"({"product_name": "Alps", "format": "PC"})");
        product.insert(QStringLiteral("update_gps_firmware_url"), firmwareAddress);
        page = lookUp(product);
        link = "UpdateFirmwareButton";
    }
    QVERIFY(page);
    QGuiApplication::clipboard()->clear();

    const UrlRecorder noBrowser(UrlRecorder::NoBrowser);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noBrowser")));
    bool selectable = false;
    m_rig->popups().handle([&](PopupDialog* popup) {
        auto* text = popup->findChild<QLabel*>(QStringLiteral("TextLabel"));
        selectable = text && text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        if (copyButton) {
            popup->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"))->click();
            return;
        }
        // The user selects the address in the text and copies it.
        if (text) {
            QTextDocument shownText;
            shownText.setHtml(text->text());
            const QString plain = shownText.toPlainText();
            const int at = int(plain.indexOf(QStringLiteral("http")));
            text->setSelection(at, int(plain.size()) - at);
            QTest::keySequence(text, QKeySequence::Copy);
        }
        popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QTest::mouseClick(button(page, link), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1));

    const PopupRecord& told = m_rig->popups().records().constFirst();
    QCOMPARE(told.header, QStringLiteral("LINK NOT OPENED"));
    const QString address = m_rig->service().rootUrl().resolved(QUrl(shown)).toString();
    QVERIFY2(told.text.contains(QStringLiteral("No web browser opened this address.")), qPrintable(told.text));
    QVERIFY2(told.text.contains(address.toHtmlEscaped()), qPrintable(told.text));
    QCOMPARE(told.leftButton, QStringLiteral("COPY ADDRESS"));
    QCOMPARE(told.rightButton, QStringLiteral("\u227A BACK"));
    QVERIFY(selectable);
    // What lands on the clipboard opens in a browser: the address itself, without the break
    // opportunities the popup puts into long runs.
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
    QCOMPARE(m_rig->window().currentPage(), page);
}

void TestDispatch::thankYouOpensBaseCamp()
{
    QVERIFY(m_rig->home().addBaseCamp(4, 6, 2));
    // Stands in for Wine: records the program it is asked to start.
    const WineRecorder wine;
    QVERIFY(wine.isValid());

    QWidget* page = m_rig->window().goTo(PageId::ThankYouPage);
    QTest::mouseClick(button(page, "GarminBaseCampButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPage(), page);
    QVERIFY(wine.waitForCalls(1, 5000));
    const QString line = wine.calls().join(QLatin1Char('\n'));
    QVERIFY2(line.endsWith(QStringLiteral("/Garmin/BaseCamp/BaseCamp.exe")), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1Char('"')), "the program is started by its path, not its quoted form");
}

void TestDispatch::updateAnotherProductStartsANewRun()
{
    Core* core = Core::instance();
    core->refreshInstalledMapFolders();
    const QStringList before = core->installedMapFolders();
    core->setSdCardUpdated(true);
    // A map that appears now is only seen by the next language choice, not by a new product run.
    TempHome::addMapFolder(QStringLiteral("Norvanta Late"), QStringLiteral("77"), QStringLiteral("Late 2025.1"));

    QWidget* page = m_rig->window().goTo(PageId::ThankYouPage);
    QTest::mouseClick(button(page, "UpdateAnotherButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), QStringLiteral("ProductLookupPage"));
    QVERIFY(!core->sdCardUpdated());
    QCOMPARE(core->installedMapFolders(), before);
}

void TestDispatch::exitEndsWithCodeZero()
{
    QWidget* page = m_rig->window().goTo(PageId::ThankYouPage);
    QTimer::singleShot(0, page, [page] { QTest::mouseClick(button(page, "ExitButton"), Qt::LeftButton); });
    QCOMPARE(runUntilProgramEnds(10000), 0);
}

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
