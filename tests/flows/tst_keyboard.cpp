#include "app/mainwindow.h"
#include "app/needhelpdialog.h"
#include "ui/popup.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "cardflowrig.h"
#include "core/runproperties.h"
#include "core/core.h"
#include "flowrig.h"
#include "pefixture.h"
#include "winerecorder.h"
#include "zipfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

QString focusedName()
{
    QWidget* widget = focused();
    return widget ? (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName()) : QStringLiteral("<none>");
}

// WCAG relative luminance of an sRGB colour.
double luminance(QColor colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the colours does not matter. Equal colours give 1, black and white give (1 + 0.05)
// / (0 + 0.05) = 21; the 0.05 also keeps the divisor above zero.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Looks the target up anew for each key, so a series of calls follows the focus wherever the
// previous key moved it.
void press(Qt::Key key)
{
    QWidget* target = focused();
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, key);
}

// A key as the keyboard sends it: to the window, which hands it to what has the focus.
void type(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

// A map archive with one folder of the vendor's.
QByteArray oneMapArchive()
{
    QTemporaryDir dir;
    const QString info = dir.filePath(QStringLiteral("Info.xml"));
    TempHome::writeInfoXml(info, QStringLiteral("4101"), QStringLiteral("Topo North 2025.1"));
    QFile infoFile(info);
    infoFile.open(QIODevice::ReadOnly);
    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    if (!ZipFixture::write(zip, { { QStringLiteral("Norvanta Topo North/"), {} },
                                  { QStringLiteral("Norvanta Topo North/Info.xml"), infoFile.readAll() },
                                  { QStringLiteral("Norvanta Topo North/gmap3d.img"), QByteArray(4096, 'm') } }))
        qFatal("cannot write the archive");
    QFile file(zip);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}

// Walks a flow by keys alone: at every page the focus is on the page or one of its controls,
// and where no control of the page can act, Enter and Space leave the window and the page as
// they were.
class KeyboardWalk
{
public:
    explicit KeyboardWalk(FlowWindow& window)
        : m_window(window)
    {
    }

    // Waits for the page and for its focus; false, with what was seen, when either never comes.
    bool arriveAt(PageId id)
    {
        if (!m_window.waitForPage(id)) {
            qWarning("waited for %s, the window shows %s", qPrintable(FlowWindow::expectedName(id)),
                     qPrintable(m_window.currentPageName()));
            return false;
        }
        // A popup that closed leaves the activation to the window system: here, the test's.
        if (!QApplication::activeModalWidget() && !m_window.window()->isActiveWindow()) {
            m_window.window()->activateWindow();
            if (!QTest::qWaitForWindowActive(m_window.window()))
                return false;
        }
        if (!QTest::qWaitFor([this] { return focusIsOnThePage(); }, 5000)) {
            qWarning("on %s the focus is on %s", qPrintable(m_window.currentPageName()), qPrintable(focusedName()));
            return false;
        }
        return true;
    }

    bool focusIsOnThePage() const
    {
        QWidget* page = m_window.currentPage();
        QWidget* focus = focused();
        return page && focus && (focus == page || page->isAncestorOf(focus));
    }

    // The page holds the focus itself: Enter and Space change nothing.
    bool strayKeysChangeNothing()
    {
        QWidget* page = m_window.currentPage();
        if (focused() != page) {
            qWarning("on %s the focus is on %s, not on the page", qPrintable(m_window.currentPageName()),
                     qPrintable(focusedName()));
            return false;
        }
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
            type(m_window.window(), key);
            if (!m_window.window()->isVisible() || m_window.currentPage() != page) {
                qWarning("a stray key on %s closed the window or left the page", qPrintable(page->objectName()));
                return false;
            }
        }
        return true;
    }

    // Waits until the focus is on `control` of the page and presses Enter there.
    bool enterOn(const QString& control)
    {
        if (!QTest::qWaitFor([&] { return focusedName() == control && focusIsOnThePage(); }, 10000)) {
            qWarning("on %s the focus is on %s, not on %s", qPrintable(m_window.currentPageName()),
                     qPrintable(focusedName()), qPrintable(control));
            return false;
        }
        type(m_window.window(), Qt::Key_Return);
        return true;
    }

private:
    FlowWindow& m_window;
};

// The wizard without a mouse: where the focus lands on each page, how Tab walks a page, that
// Enter presses what has the focus and that the focus can be seen.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageFocusesItsMainControl_data();
    void pageFocusesItsMainControl();
    void tabFollowsReadingOrder_data();
    void tabFollowsReadingOrder();
    void closeButtonsTakeNoFocus();
    void focusOutlineStandsOut_data();
    void focusOutlineStandsOut();
    void popupKeys_data();
    void popupKeys();
    void firstPcInstallByKeysAlone();
    void cardRunByKeysAlone();

private:
    QWidget* show(PageId id);
    std::unique_ptr<FlowRig> m_rig;
};

void TestKeyboard::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestKeyboard::init()
{
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(m_rig->isServing());
    m_rig->openWindow();
    m_rig->window().window()->activateWindow();
    // Without an active window QApplication::focusWidget() is null and press() would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(m_rig->window().window()));
}

void TestKeyboard::cleanup()
{
    m_rig.reset();
}

QWidget* TestKeyboard::show(PageId id)
{
    QWidget* page = m_rig->window().goTo(id);
    // The focus is given once the page is laid out.
    QTest::qWait(50);
    return page;
}

// Page ids travel as int columns, which need no metatype declaration, and are cast back in the
// test.
void TestKeyboard::pageFocusesItsMainControl_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("control");
    QTest::newRow("language") << int(PageId::ChooseLanguagePage) << "EnglishButton";
    QTest::newRow("install or uninstall") << int(PageId::InstallUpdateUninstallPage) << "InstallUpdateButton";
    QTest::newRow("connection") << int(PageId::HighSpeedConnectionRequiredPage) << "NextButton";
    QTest::newRow("product key keeps its field") << int(PageId::ProductLookupPage) << "ProductKeyEdit";
    QTest::newRow("firmware") << int(PageId::UpdateFirmwarePage) << "NextButton";
}

void TestKeyboard::pageFocusesItsMainControl()
{
    QFETCH(int, page);
    QFETCH(QString, control);
    QWidget* shown = show(PageId(page));
    QVERIFY(shown);
    QVERIFY(QTest::qWaitFor([&] { return focusedName() == control; }, 2000));
    // The name alone is not enough: "NextButton" is expected on two of the pages, so the focused
    // widget must also belong to the page shown.
    QVERIFY(shown->isAncestorOf(focused()));
}

void TestKeyboard::tabFollowsReadingOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("thank you") << int(PageId::ThankYouPage);
    QTest::newRow("firmware") << int(PageId::UpdateFirmwarePage);
    QTest::newRow("install or uninstall") << int(PageId::InstallUpdateUninstallPage);
}

void TestKeyboard::tabFollowsReadingOrder()
{
    QFETCH(int, page);
    QWidget* shown = show(PageId(page));
    QVERIFY(shown);
    QVERIFY(QTest::qWaitFor([&] { return focused() && shown->isAncestorOf(focused()); }, 2000));

    // Walk the whole cycle once, from the page's first control in reading order round to it again.
    QWidget* window = m_rig->window().window();
    auto before = [window](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(window, QPoint());
        const QPoint pb = b->mapTo(window, QPoint());
        return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
    };
    QWidget* first = focused();
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        if (before(focused(), first))
            first = focused();
    }
    for (int i = 0; i < 30 && focused() != first; ++i)
        press(Qt::Key_Tab);
    QList<QWidget*> cycle { first };
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        if (focused() == first)
            break;
        cycle << focused();
    }
    QCOMPARE(focused(), first);
    QVERIFY(cycle.size() >= 2);
    for (int i = 1; i < cycle.size(); ++i) {
        QVERIFY2(shown->isAncestorOf(cycle[i]), qPrintable(focusedName() + QStringLiteral(" is not on the page")));
        const QRect previous(cycle[i - 1]->mapTo(window, QPoint()), cycle[i - 1]->size());
        const QRect next(cycle[i]->mapTo(window, QPoint()), cycle[i]->size());
        const bool lowerRow = next.top() >= previous.center().y();
        const bool sameRowRight = next.top() < previous.bottom() && next.left() > previous.left();
        QVERIFY2(lowerRow || sameRowRight,
                 qPrintable(cycle[i - 1]->objectName() + QStringLiteral(" then ") + cycle[i]->objectName()));
    }
}

void TestKeyboard::closeButtonsTakeNoFocus()
{
    // The window's close cross and the help dialog's answer the mouse only: no stray Enter or
    // Space may end the program.
    QWidget* page = show(PageId::ThankYouPage);
    QVERIFY(QTest::qWaitFor([&] { return focused() && page->isAncestorOf(focused()); }, 2000));
    auto* close = m_rig->window().window()->findChild<QToolButton*>(QStringLiteral("CloseButton"));
    QVERIFY(close);
    QCOMPARE(close->focusPolicy(), Qt::NoFocus);
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        QVERIFY2(focused() != close, "Tab reached the close button");
    }
    NeedHelpDialog help;
    auto* helpClose = help.findChild<QToolButton*>(QStringLiteral("CloseButton"));
    QVERIFY(helpClose);
    QCOMPARE(helpClose->focusPolicy(), Qt::NoFocus);
}

void TestKeyboard::focusOutlineStandsOut_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("buttonName");
    QTest::newRow("blue") << int(PageId::HighSpeedConnectionRequiredPage) << "NextButton";
    QTest::newRow("red") << int(PageId::InstallUpdateUninstallPage) << "UninstallButton";
    QTest::newRow("two-line French-sized") << int(PageId::InstallUpdateUninstallPage) << "InstallUpdateButton";
    QTest::newRow("amber pill") << int(PageId::ThankYouPage) << "ReviewButton";
    QTest::newRow("outline pill") << int(PageId::ThankYouPage) << "UpdateAnotherButton";
    QTest::newRow("text field") << int(PageId::ProductLookupPage) << "ProductKeyEdit";
}

void TestKeyboard::focusOutlineStandsOut()
{
    QFETCH(int, page);
    QFETCH(QString, buttonName);
    QWidget* shown = show(PageId(page));
    auto* target = shown->findChild<QWidget*>(buttonName);
    QVERIFY(target);
    QWidget* window = m_rig->window().window();
    // The button as the window shows it, over the page's own background.
    auto look = [&] { return window->grab(QRect(target->mapTo(window, QPoint()), target->size())).toImage(); };

    shown->setFocus(Qt::TabFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return focused() && focused() != target; }, 2000));
    const QSize sizeBefore = target->sizeHint();
    const QImage plain = look();
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return focused() == target; }, 2000));
    const QImage outlined = look();
    QCOMPARE(target->sizeHint(), sizeBefore);

    // The edge of the focused button against what the same place shows without the focus, and
    // against its own face inside the edge.
    const int y = outlined.height() / 2;
    const QColor edge = outlined.pixelColor(1, y);
    const QColor face = plain.pixelColor(1, y);
    // Away from a text field's cursor, which stands at its left.
    const QColor inside = outlined.pixelColor(outlined.width() - 7, y);
    QVERIFY2(contrast(edge, face) >= 3.0, qPrintable(edge.name() + QStringLiteral(" on ") + face.name()));
    QVERIFY2(contrast(edge, inside) >= 3.0, qPrintable(edge.name() + QStringLiteral(" beside ") + inside.name()));
}

void TestKeyboard::popupKeys_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    // Enter and Space both give the choice the focus shows: the right one, never the way out.
    QTest::newRow("Enter") << "EXIT" << int(Qt::Key_Return) << 1;
    QTest::newRow("Space") << "EXIT" << int(Qt::Key_Space) << 1;
    QTest::newRow("Space, one button") << "" << int(Qt::Key_Space) << 1;
}

void TestKeyboard::popupKeys()
{
    QFETCH(QString, left);
    QFETCH(int, key);
    QFETCH(int, result);
    QString focusedFirst;
    bool escapeKeptIt = false;
    m_rig->popups().handle([&](PopupDialog* popup) {
        popup->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(popup));
        focusedFirst = focusedName();
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        escapeKeptIt = popup->isVisible();
        QTest::keyClick(popup->windowHandle(), Qt::Key(key));
        if (popup->isVisible())
            popup->done(-1);
    });
    const int answer = Popup::run(QStringLiteral("Update Required"), QStringLiteral("Please download version 2.3."),
                                  left, QStringLiteral("DOWNLOAD ≻"));
    QCOMPARE(focusedFirst, QStringLiteral("RightPopupButton"));
    QVERIFY(escapeKeptIt);
    QCOMPARE(answer, result);
}

void TestKeyboard::firstPcInstallByKeysAlone()
{
    // The version check and the map's download are answered late, so that keys come in while
    // the connection page waits and while the map downloads.
    QVERIFY(m_rig->restartService({ QStringLiteral("--delay"), QStringLiteral("/api/v2/info.xml=3000"),
                                    QStringLiteral("--delay"), QStringLiteral("/files/slow/=1500") }));
    WineRecorder wine;
    QVERIFY(wine.isValid());
    wine.setRegistryKeyExists(true);
    QVERIFY(m_rig->home().addBaseCamp(4, 7, 0));
    QVERIFY(PeFixture::write(m_rig->home().garminProgramsFolder() + QStringLiteral("/MapInstall/MapInstall.exe"), 4,
                             3, 0, 0));
    const QByteArray archive = oneMapArchive();
    const QString url = m_rig->catalogue().addFile(QStringLiteral("slow/alps.zip"), archive);
    const QJsonObject map { { "map", url }, { "md5", TestCatalogue::md5Of(archive) }, { "fid", QJsonArray { 4101 } } };
    m_rig->catalogue().addProduct(QStringLiteral("KEY-PC"),
                                  QJsonObject { { "product_name", "Norvanta Topo Alps" },
                                                { "format", "PC" },
                                                { "latest_version_major", 2025 },
                                                { "latest_version_minor", 1 },
                                                { "latest_version_update", 0 },
                                                { "subproducts_PC", QJsonArray { map } } });
    // A first run: the version is checked on the connection page.
    RunProperties::setVersionChecked(m_rig->window().window(), false);
    KeyboardWalk walk(m_rig->window());

    QVERIFY(walk.arriveAt(PageId::ChooseLanguagePage));
    QVERIFY(walk.enterOn(QStringLiteral("EnglishButton")));

    QVERIFY(walk.arriveAt(PageId::HighSpeedConnectionRequiredPage));
    QPushButton* next = button(m_rig->window().currentPage(), "NextButton");
    QVERIFY(next);
    QVERIFY2(!next->isEnabled(), "the version check is still running");
    QVERIFY(walk.strayKeysChangeNothing());
    // NEXT takes the focus once the check is over.
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    QVERIFY(walk.arriveAt(PageId::ProductLookupPage));
    QCOMPARE(focusedName(), QStringLiteral("ProductKeyEdit"));
    QTest::keyClicks(focused(), QStringLiteral("KEY-PC"));
    type(m_rig->window().window(), Qt::Key_Return);

    QVERIFY(walk.arriveAt(PageId::UpdateFirmwarePage));
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    // No map yet: BaseCamp's page leads straight to the download.
    QVERIFY(walk.arriveAt(PageId::DownloadMapPCPage));
    QVERIFY(walk.strayKeysChangeNothing());

    QVERIFY(walk.arriveAt(PageId::InformNewPCVersionPage));
    QVERIFY(QFileInfo::exists(Core::garminMapsPath() + QStringLiteral("/Norvanta Topo North/Info.xml")));
    m_rig->popups().press(PopupAnswerer::Right);  // Transfer to GPS: YES
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    QVERIFY(walk.arriveAt(PageId::TransferToGPS2Page));
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));
    QVERIFY(walk.arriveAt(PageId::TransferToGPS3Page));
    QVERIFY(wine.waitForCalls(1));
    QVERIFY(walk.enterOn(QStringLiteral("ContinueButton")));

    // No additional GPS data: the closing page.
    QVERIFY(walk.arriveAt(PageId::ThankYouPage));
    QCOMPARE(m_rig->popups().records().size(), 1);
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("TRANSFER TO GPS"));
}

void TestKeyboard::cardRunByKeysAlone()
{
    m_rig.reset();
    CardFlowRig rig;
    QVERIFY(rig.isReady());
    // The card's map is answered late enough for keys to come in while it downloads.
    rig.service().setExtraArguments({ QStringLiteral("--delay"), QStringLiteral("/files/slow/=1500") });
    QVERIFY(rig.service().start());
    rig.service().pointWizardHere();
    const QString card = rig.drives().insert(QStringLiteral("card"));
    QVERIFY(SimulatedDrives::writeImage(card, "old map"));
    rig.catalogue().addProduct(
        QLatin1String(CardFlowRig::ProductKey),
        rig.cardProduct({ { QStringLiteral("North"), "new map", QStringLiteral("slow/north.img"), {} } },
                        QStringLiteral("2024.1.0"), QStringLiteral("2025.1.0")));
    FlowWindow& window = rig.window();
    window.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.window()));
    KeyboardWalk walk(window);

    QVERIFY(walk.arriveAt(PageId::ChooseLanguagePage));
    QVERIFY(walk.enterOn(QStringLiteral("EnglishButton")));
    QVERIFY(walk.arriveAt(PageId::HighSpeedConnectionRequiredPage));
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    QVERIFY(walk.arriveAt(PageId::ProductLookupPage));
    QCOMPARE(focusedName(), QStringLiteral("ProductKeyEdit"));
    QTest::keyClicks(focused(), QLatin1String(CardFlowRig::ProductKey));
    // To the submit button and press it there.
    press(Qt::Key_Tab);
    QVERIFY(walk.enterOn(QStringLiteral("SubmitButton")));
    QVERIFY(walk.arriveAt(PageId::UpdateFirmwarePage));
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    // CONTINUE is off until the card is listed: the user starts on the list of cards, and stays
    // there when the card comes.
    QVERIFY(walk.arriveAt(PageId::InsertSDPage));
    QCOMPARE(focusedName(), QStringLiteral("DrivesComboBox"));
    QVERIFY(QTest::qWaitFor([&] { return rig.button("ContinueButton")->isEnabled(); }, 5000));
    QCOMPARE(focusedName(), QStringLiteral("DrivesComboBox"));
    press(Qt::Key_Tab);
    QVERIFY(walk.enterOn(QStringLiteral("ContinueButton")));

    QVERIFY(walk.arriveAt(PageId::SDUpdatesAvailablePage));
    QVERIFY(walk.enterOn(QStringLiteral("UpdateNowButton")));

    QVERIFY(walk.arriveAt(PageId::DownloadMapSDPage));
    QVERIFY(walk.strayKeysChangeNothing());

    QVERIFY(walk.arriveAt(PageId::EjectSDPage));
    QVERIFY(walk.strayKeysChangeNothing());
    QCOMPARE(SimulatedDrives::readImage(card), QByteArray("new map"));
    QVERIFY(rig.drives().pull(QStringLiteral("card")));

    // NEXT waits for the version report, then takes the focus.
    QVERIFY(walk.arriveAt(PageId::InformNewSDVersionPage));
    QVERIFY(walk.enterOn(QStringLiteral("NextButton")));

    rig.popups().press(PopupAnswerer::Left);  // View map on PC? NO
    QVERIFY(walk.arriveAt(PageId::ThankYouPage));
    QCOMPARE(rig.popups().records().size(), 1);
    QCOMPARE(rig.popups().records().first().header, QStringLiteral("VIEW MAP ON PC?"));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
