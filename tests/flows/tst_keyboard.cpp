/*
 * Sends key presses to whatever widget holds the focus and checks where the focus goes next, from
 * single pages up to a run from the language choice to the card list. Each test row gets its own
 * FlowRig from init(), and cleanup() destroys it, so no page or focus carries over. Focus is read
 * application-wide, which gives an answer only while the rig's window is active; init() therefore
 * waits for that first. Page changes and focus moves arrive through the event loop, so the tests
 * poll for them with a time limit. The contrast helpers judge the focus outline from pixels
 * grabbed from the window.
 */
#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/core.h"
#include "flowrig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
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

}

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
    void closeButtonByKeyboard();
    void focusOutlineStandsOut_data();
    void focusOutlineStandsOut();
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

    // Walk the whole cycle once, from the close button round to it again.
    QWidget* window = m_rig->window().window();
    // Starting at the close button makes the walk independent of the control the page focuses
    // first. The list gets what lies between two visits to that button, and the limits of 30 end
    // the loops if Tab never reaches it.
    QList<QWidget*> cycle;
    for (int i = 0; i < 30 && focusedName() != QLatin1String("CloseButton"); ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("CloseButton"));
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        if (focusedName() == QLatin1String("CloseButton"))
            break;
        cycle << focused();
    }
    // With fewer than two controls the loop below would compare nothing and pass.
    QVERIFY(cycle.size() >= 2);
    for (int i = 1; i < cycle.size(); ++i) {
        // Mapped to window coordinates, as the controls may have different parents.
        const QRect before(cycle[i - 1]->mapTo(window, QPoint()), cycle[i - 1]->size());
        const QRect after(cycle[i]->mapTo(window, QPoint()), cycle[i]->size());
        // After a control with top 100 and height 40 (centre 119), one with top 150 counts as a
        // lower row wherever it starts. One with top 105 shares the row and must start further
        // right.
        const bool lowerRow = after.top() >= before.center().y();
        const bool sameRowRight = after.top() < before.bottom() && after.left() > before.left();
        QVERIFY2(lowerRow || sameRowRight,
                 qPrintable(cycle[i - 1]->objectName() + QStringLiteral(" then ") + cycle[i]->objectName()));
    }
}

void TestKeyboard::closeButtonByKeyboard()
{
    QWidget* window = m_rig->window().window();
    for (int i = 0; i < 10 && focusedName() != QLatin1String("CloseButton"); ++i)
        press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("CloseButton"));
    press(Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([window] { return !window->isVisible(); }, 2000));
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
}

void TestKeyboard::focusOutlineStandsOut()
{
    QFETCH(int, page);
    QFETCH(QString, buttonName);
    QWidget* shown = show(PageId(page));
    auto* target = shown->findChild<QPushButton*>(buttonName);
    QVERIFY(target);
    QWidget* window = m_rig->window().window();
    // The button as the window shows it, over the page's own background.
    auto look = [&] { return window->grab(QRect(target->mapTo(window, QPoint()), target->size())).toImage(); };

    // The page may have focused the target already, so the focus is moved away before the plain
    // picture is taken.
    window->findChild<QToolButton*>(QStringLiteral("CloseButton"))->setFocus(Qt::TabFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return focused() && focused() != target; }, 2000));
    const QSize sizeBefore = target->sizeHint();
    const QImage plain = look();
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return focused() == target; }, 2000));
    const QImage outlined = look();
    // An outline that changed the size hint could shift the layout whenever the focus moves.
    QCOMPARE(target->sizeHint(), sizeBefore);

    // The edge of the focused button against what the same place shows without the focus, and
    // against its own face inside the edge.
    const int y = outlined.height() / 2;
    // Sampled at mid-height, away from the corners: x = 1 lies on the outline, x = 6 must already
    // be past it. An outline reaching x = 6 would compare with itself, give a ratio of 1 and fail.
    const QColor edge = outlined.pixelColor(1, y);
    const QColor face = plain.pixelColor(1, y);
    const QColor inside = outlined.pixelColor(6, y);
    QVERIFY2(contrast(edge, face) >= 3.0, qPrintable(edge.name() + QStringLiteral(" on ") + face.name()));
    QVERIFY2(contrast(edge, inside) >= 3.0, qPrintable(edge.name() + QStringLiteral(" beside ") + inside.name()));
}

// Waits for the page and then for its focused control before each key; a key sent sooner could
// land on a control of the page before. Both Return and the keypad's Enter are used.
void TestKeyboard::cardRunByKeysAlone()
{
    m_rig->catalogue().addProduct(QStringLiteral("KEY-K"), QJsonDocument::fromJson(R"({"product_name": "Alps cards",
        "format": "SD", "subproducts_SD": [ { "name": "North", "map": "/files/north.img", "md5": "" } ]})").object());
    FlowWindow& window = m_rig->window();
    QVERIFY(QTest::qWaitFor([] { return focusedName() == QLatin1String("EnglishButton"); }, 2000));

    press(Qt::Key_Return);
    QVERIFY(window.waitForPage(PageId::HighSpeedConnectionRequiredPage));
    QVERIFY(QTest::qWaitFor([] { return focusedName() == QLatin1String("NextButton"); }, 2000));

    press(Qt::Key_Enter);
    QVERIFY(window.waitForPage(PageId::ProductLookupPage));
    QVERIFY(QTest::qWaitFor([] { return focusedName() == QLatin1String("ProductKeyEdit"); }, 2000));
    QTest::keyClicks(focused(), QStringLiteral("KEY-K"));
    // To the submit button and press it there.
    press(Qt::Key_Tab);
    QCOMPARE(focusedName(), QStringLiteral("SubmitButton"));
    press(Qt::Key_Return);
    QVERIFY(window.waitForPage(PageId::UpdateFirmwarePage));
    QVERIFY(QTest::qWaitFor([] { return focusedName() == QLatin1String("NextButton"); }, 2000));

    press(Qt::Key_Return);
    QVERIFY(window.waitForPage(PageId::InsertSDPage));
    // No card yet, so CONTINUE is off: the user starts on the list of cards.
    QTest::qWaitFor([] { return focusedName() == QLatin1String("DrivesComboBox"); }, 2000);
    // Repeats the awaited condition as a comparison, so that a timeout reports the name that had
    // the focus instead.
    QCOMPARE(focusedName(), QStringLiteral("DrivesComboBox"));
    QVERIFY(m_rig->popups().records().isEmpty());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
