/*
 * Asks Qt's accessibility layer what a screen reader would announce for the wizard's window, its
 * pages and its popups, and compares that with the expected words. Most tests work on a FlowRig
 * that init() makes anew: show() takes its window to a page, findChild picks a control by object
 * name, and accessible() reads the control's name or description. The test that covers whole
 * screens drops that rig and lets a ScreenTour hand each window to unnamedControls().
 */
#include "app/mainwindow.h"
#include "ui/popup.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "flowrig.h"
#include "pages/sd/combobox.h"
#include "screentour.h"
#include "simulateddrives.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <memory>

namespace {

// Gives a marker text instead of an empty string when the object is null or has no interface, so a
// findChild that found nothing fails a comparison with readable output. A caller that tests for a
// missing name must check for the marker as well as for an empty name.
QString accessible(QObject* object, QAccessible::Text kind)
{
    QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(kind) : QStringLiteral("<no interface>");
}

// The text of the labels a reader announces a control by.
QStringList labelsOf(QObject* object)
{
    QStringList labels;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face)
        return labels;
    // Each relation is a pair of interface and relation kind. Asking for Label gives the objects
    // that label this control, such as a QLabel whose buddy it is.
    for (const auto& relation : face->relations(QAccessible::Label))
        labels << relation.first->text(QAccessible::Name);
    return labels;
}

// What a screen reader stops at: what the user acts on, reads or looks at.
bool isReadByScreenReader(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QProgressBar*>(widget)
        || qobject_cast<const QLabel*>(widget) || qobject_cast<const QDialog*>(widget);
}

// The controls of a screen that a screen reader would announce without a name: "<class>
// <object name>" of each.
QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren gives descendants only, so the window is added by hand: a dialog without a name
    // is a finding too.
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // A field's own buttons (its clear button) show only once it holds text: they count
        // whenever the field shows.
        QWidget* owner = qobject_cast<QLineEdit*>(widget->parentWidget()) ? widget->parentWidget() : widget;
        // isVisibleTo asks whether the widget would show along with the window, so controls on
        // hidden pages are left out. The window itself is taken without that test.
        if (!isReadByScreenReader(widget) || (owner != window && !owner->isVisibleTo(window)))
            continue;
        // The parts of a control that the control itself stands for (a combo box's list).
        if (widget->parentWidget() && qobject_cast<QComboBox*>(widget->parentWidget()))
            continue;
        // Trimming makes a name of nothing but blanks count as missing.
        const QString name = accessible(widget, QAccessible::Name).trimmed();
        if (name.isEmpty() || name == QLatin1String("<no interface>"))
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                   widget->objectName());
    }
    return unnamed;
}

}

// What a screen reader says of the window, the pages and the popups.
class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots itself: initTestCase once, then init and cleanup around each test
    // and each row of its _data table.
    void initTestCase();
    void init();
    void cleanup();

    void windowControlsHaveNames();
    void windowNamesFollowTheLanguage();
    void illustrationsHaveNames_data();
    void illustrationsHaveNames();
    void buttonsReadWithoutArrows_data();
    void buttonsReadWithoutArrows();
    void popupReadsItsHeaderAndText();
    void everyScreenNamesItsControls();
    void driveListReadsByItsLabel();

private:
    QWidget* show(PageId id);
    std::unique_ptr<FlowRig> m_rig;
};

void TestScreenReader::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestScreenReader::init()
{
    // A failed check here keeps the test function from running, so the tests can use m_rig without
    // testing it.
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(m_rig->isServing());
    m_rig->openWindow();
}

void TestScreenReader::cleanup()
{
    m_rig.reset();
}

QWidget* TestScreenReader::show(PageId id)
{
    QWidget* page = m_rig->window().goTo(id);
    // Turns the event loop for 50 ms so that posted events reach the page before it is read.
    QTest::qWait(50);
    return page;
}

void TestScreenReader::windowControlsHaveNames()
{
    MainWindow* window = m_rig->window().window();
    QCOMPARE(accessible(window->findChild<QAbstractButton*>(QStringLiteral("CloseButton")), QAccessible::Name),
             QStringLiteral("Close"));
    QCOMPARE(accessible(window->findChild<QLabel*>(QStringLiteral("Logo")), QAccessible::Name),
             QStringLiteral("Cartavolta logo"));
}

// The window is built before the language is chosen: its names come again in the chosen one.
void TestScreenReader::windowNamesFollowTheLanguage()
{
    const QString qm = qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/translations/cartavolta_fr.qm");
    // The translator lives on the stack. Should a comparison fail and return early, its destructor
    // takes it out of the application, so later tests do not run in French.
    QTranslator french;
    QVERIFY2(french.load(qm), qPrintable(qm));
    MainWindow* window = m_rig->window().window();
    auto* close = window->findChild<QAbstractButton*>(QStringLiteral("CloseButton"));
    QVERIFY(QCoreApplication::installTranslator(&french));
    // Qt posts the language change to the top-level widgets, so the new name arrives when the
    // event loop turns, which the wait does. The logo is then read at once and relies on both
    // names being set by that time.
    QTRY_COMPARE(accessible(close, QAccessible::Name), QStringLiteral("Fermer"));
    QCOMPARE(accessible(window->findChild<QLabel*>(QStringLiteral("Logo")), QAccessible::Name),
             QStringLiteral("Logo Cartavolta"));
    QCoreApplication::removeTranslator(&french);
    QTRY_COMPARE(accessible(close, QAccessible::Name), QStringLiteral("Close"));
}

void TestScreenReader::illustrationsHaveNames_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::newRow("language") << int(PageId::ChooseLanguagePage) << "PictureLabel";
    QTest::newRow("install or uninstall") << int(PageId::InstallUpdateUninstallPage) << "PictureLabel";
    QTest::newRow("connection") << int(PageId::HighSpeedConnectionRequiredPage) << "PictureLabel";
    QTest::newRow("connection's warning sign") << int(PageId::HighSpeedConnectionRequiredPage) << "WarningLabel";
    QTest::newRow("product key") << int(PageId::ProductLookupPage) << "PictureLabel";
}

void TestScreenReader::illustrationsHaveNames()
{
    QFETCH(int, page);
    QFETCH(QString, label);
    QWidget* shown = show(PageId(page));
    auto* picture = shown->findChild<QLabel*>(label);
    QVERIFY(picture);
    const QString name = accessible(picture, QAccessible::Name);
    // Any wording passes; what fails is a blank name or the marker that accessible() gives.
    QVERIFY2(!name.trimmed().isEmpty() && name != QLatin1String("<no interface>"), qPrintable(name));
}

void TestScreenReader::buttonsReadWithoutArrows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("next") << int(PageId::HighSpeedConnectionRequiredPage) << "NextButton" << "NEXT";
    QTest::newRow("submit") << int(PageId::ProductLookupPage) << "SubmitButton" << "SUBMIT";
    QTest::newRow("no arrow to take off") << int(PageId::InstallUpdateUninstallPage) << "UninstallButton" << "UNINSTALL";
}

void TestScreenReader::buttonsReadWithoutArrows()
{
    QFETCH(int, page);
    QFETCH(QString, buttonName);
    QFETCH(QString, spoken);
    QWidget* shown = show(PageId(page));
    QCOMPARE(accessible(shown->findChild<QAbstractButton*>(buttonName), QAccessible::Name), spoken);
}

void TestScreenReader::popupReadsItsHeaderAndText()
{
    QString name, description, right;
    // The texts are stored here and compared after Popup::run: a QCOMPARE that failed in the
    // handler would return before done(0) and leave the popup open. The handler is registered
    // first because the popup shows inside run.
    m_rig->popups().handle([&](PopupDialog* popup) {
        name = accessible(popup, QAccessible::Name);
        description = accessible(popup, QAccessible::Description);
        right = accessible(popup->findChild<QAbstractButton*>(QStringLiteral("RightPopupButton")), QAccessible::Name);
        popup->done(0);
    });
    Popup::run(QStringLiteral("Update Available"), QStringLiteral("A new version is <b>ready</b>."),
               QStringLiteral("LATER"), QStringLiteral("DOWNLOAD ≻"));
    QCOMPARE(name, QStringLiteral("Update Available"));
    // The bold markup of the text passed in is gone from the description, and the arrow after
    // DOWNLOAD from the button's name.
    QCOMPARE(description, QStringLiteral("A new version is ready."));
    QCOMPARE(right, QStringLiteral("DOWNLOAD"));
}

void TestScreenReader::everyScreenNamesItsControls()
{
    // The tour brings a window of its own.
    m_rig.reset();
    ScreenTour tour(ScreenTour::usualTexts(), QStringLiteral("en"));
    QVERIFY2(tour.isReady(), qPrintable(tour.problems().join(QLatin1Char('\n'))));
    QStringList unnamed;
    int screens = 0;
    // Collects findings instead of failing on the first, so that one run lists the unnamed
    // controls of the visited screens, each with its screen's name.
    const ScreenTour::Visitor check = [&](const QString& name, QWidget* window) {
        ++screens;
        for (const QString& control : unnamedControls(window))
            unnamed << name + QStringLiteral(": ") + control;
    };
    tour.visitPages(check);
    tour.visitWorkingPages(check);
    tour.visitPopups(check);
    // Without this count a tour that showed nothing would pass with an empty list.
    QVERIFY2(screens > 0, "no screen was shown");
    QVERIFY2(tour.problems().isEmpty(), qPrintable(tour.problems().join(QLatin1Char('\n'))));
    QVERIFY2(unnamed.isEmpty(), qPrintable(QLatin1Char('\n') + unnamed.join(QLatin1Char('\n'))));
}

void TestScreenReader::driveListReadsByItsLabel()
{
    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    QWidget* page = show(PageId::InsertSDPage);
    auto* list = page->findChild<ComboBox*>(QStringLiteral("DrivesComboBox"));
    QVERIFY(list);
    // Readers on Windows take the name; those on Linux the label relation (and there the
    // toolkit gives a combo box the name of its current item).
    auto verifyLabelled = [list] {
        // accessibleName() is the property set on the widget; accessible() asks the interface,
        // where the toolkit may answer differently. A failed comparison returns from the lambda
        // alone, and the test goes on, marked as failed.
        QCOMPARE(list->accessibleName(), QStringLiteral("Device"));
        QCOMPARE(labelsOf(list), QStringList { QStringLiteral("Device:") });
#ifndef Q_OS_UNIX
        QCOMPARE(accessible(list, QAccessible::Name), QStringLiteral("Device"));
#endif
    };
    verifyLabelled();
    QCOMPARE(accessible(list, QAccessible::Name), QStringLiteral("Device"));
    QCOMPARE(accessible(list, QAccessible::Description), QStringLiteral("No drive detected"));

    // A drive whose text is far wider than the field: its middle gives way, and the whole text
    // is there for the mouse and for the screen reader.
    const QString root = drives.insert(QStringLiteral("card-with-a-rather-long-folder-name-for-its-simulated-drive"),
                                       SimulatedDrives::Drive { QStringLiteral("MAPS") });
    const QString whole = QStringLiteral("MAPS (%1)").arg(root);
    // The page learns of the new drive on its own, so the test waits up to 5 seconds for the
    // single entry before it reads the texts.
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 1; }, 5000));
    QCOMPARE(list->currentText(), whole);
    verifyLabelled();
    QCOMPARE(accessible(list, QAccessible::Description), whole);
    QCOMPARE(list->toolTip(), whole);
    const QString shown = list->shownText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // With the middle cut out, both ends must survive: the label with the start of the path, and
    // the last word of the folder name with the closing bracket.
    QVERIFY2(shown.startsWith(QStringLiteral("MAPS (/")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("drive)")), qPrintable(shown));
    QVERIFY2(list->fontMetrics().horizontalAdvance(shown) < list->width(), qPrintable(shown));
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
