/*
 * Drives the window, some of its pages and one popup through FlowRig and reads back the accessible
 * name or description that Qt hands to assistive software. Each test function and each data row
 * starts with a fresh rig and an open window from init(), which cleanup() destroys again. The page
 * tests switch pages through show(), find a child widget by its object name and pass it to
 * accessible(). That helper turns a missing widget into a marker text, so a renamed widget fails
 * as a text mismatch.
 */
#include "app/mainwindow.h"
#include "app/popup.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "flowrig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

namespace {

// The marker covers a null object as well as one without an interface, so callers may pass a
// findChild result unchecked. It is not empty, which keeps a missing widget apart from a widget
// that has no name.
QString accessible(QObject* object, QAccessible::Text kind)
{
    QAccessibleInterface* face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face ? face->text(kind) : QStringLiteral("<no interface>");
}

}

// What a screen reader says of the window, the pages and the popups.
class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowControlsHaveNames();
    void illustrationsHaveNames_data();
    void illustrationsHaveNames();
    void buttonsReadWithoutArrows_data();
    void buttonsReadWithoutArrows();
    void popupReadsItsHeaderAndText();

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
    // qWait runs the event loop, so events posted by the page change can be handled before the
    // page is read.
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
    // The wording of the picture's name is left open, but a name of nothing but blanks fails, and
    // so does the marker from accessible().
    QVERIFY2(!name.trimmed().isEmpty() && name != QLatin1String("<no interface>"), qPrintable(name));
}

void TestScreenReader::buttonsReadWithoutArrows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("next") << int(PageId::HighSpeedConnectionRequiredPage) << "NextButton" << "NEXT";
    QTest::newRow("submit") << int(PageId::ProductLookupPage) << "SubmitButton" << "SUBMIT";
    // Control row: a caption with nothing to strip has to come through whole.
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
    // The handler is set before Popup::run and reads the texts while the dialog still exists.
    // done(0) then ends the dialog, so that run can return and the comparisons below can follow.
    m_rig->popups().handle([&](PopupDialog* popup) {
        name = accessible(popup, QAccessible::Name);
        description = accessible(popup, QAccessible::Description);
        right = accessible(popup->findChild<QAbstractButton*>(QStringLiteral("RightPopupButton")), QAccessible::Name);
        popup->done(0);
    });
    Popup::run(QStringLiteral("Update Available"), QStringLiteral("A new version is <b>ready</b>."),
               QStringLiteral("LATER"), QStringLiteral("DOWNLOAD ≻"));
    QCOMPARE(name, QStringLiteral("Update Available"));
    // The markup is gone from the spoken text: "<b>ready</b>" is read as "ready".
    QCOMPARE(description, QStringLiteral("A new version is ready."));
    QCOMPARE(right, QStringLiteral("DOWNLOAD"));
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
