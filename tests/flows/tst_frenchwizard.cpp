#include "app/mainwindow.h"
#include "app/startup.h"
#include "flowrig.h"
#include "frenchrun.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Set in the copy of this program that runs the French wizard: translations are installed once
// per process and never taken back.
const char* const FrenchRunVariable = "CARTAVOLTA_FRENCH_WIZARD_RUN";

bool isFrenchRun()
{
    return qEnvironmentVariableIsSet(FrenchRunVariable);
}

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

}

// The wizard after the user chose French, as that user meets it: the window's own names and the
// toolkit's words in a network failure are French too, not only the wizard's texts.
class TestFrenchWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inFrench();
    void windowNamesFollowTheChoice();
    void networkFailureInFrench_data();
    void networkFailureInFrench();

private:
    void chooseFrench(FlowRig& rig);
};

void TestFrenchWizard::initTestCase()
{
    setUpApplicationLook(*qApp);
}

// Runs the cases below in a copy of this program with the French translations beside it, where
// the start-up looks for them.
void TestFrenchWizard::inFrench()
{
    if (isFrenchRun())
        QSKIP("this is the French run");
    runTestsInFrench(FrenchRunVariable, QStringLiteral("1"),
                     { QStringLiteral("windowNamesFollowTheChoice"), QStringLiteral("networkFailureInFrench") });
}

void TestFrenchWizard::chooseFrench(FlowRig& rig)
{
    QCOMPARE(rig.window().currentPageName(), QStringLiteral("ChooseLanguagePage"));
    QTest::mouseClick(button(rig.window().currentPage(), "FrenchButton"), Qt::LeftButton);
    QVERIFY(rig.window().waitForPage(PageId::HighSpeedConnectionRequiredPage));
}

// The close button and the logo are named before the language is chosen; their names change
// with it.
void TestFrenchWizard::windowNamesFollowTheChoice()
{
    if (!isFrenchRun())
        QSKIP("runs in the French copy started by inFrench");
    FlowRig rig;
    QVERIFY(rig.isServing());
    rig.openWindow();
    auto* close = rig.window().window()->findChild<QToolButton*>(QStringLiteral("CloseButton"));
    auto* logo = rig.window().window()->findChild<QLabel*>(QStringLiteral("Logo"));
    QVERIFY(close && logo);
    QCOMPARE(accessibleName(close), QStringLiteral("Close"));
    QCOMPARE(accessibleName(logo), QStringLiteral("Cartavolta logo"));

    chooseFrench(rig);
    // The toolkit tells the widgets of the new language by an event of the next turn of the loop.
    QTRY_COMPARE(accessibleName(close), QStringLiteral("Fermer"));
    QTRY_COMPARE(accessibleName(logo), QStringLiteral("Logo Cartavolta"));
}

// The failure's first words come from the toolkit (what went wrong with the connection); after
// the choice of French they are French, followed by the wizard's own advice.
void TestFrenchWizard::networkFailureInFrench_data()
{
    QTest::addColumn<QString>("failure"); // "stopped", or the HTTP status the service answers with
    QTest::addColumn<QString>("toolkitWords");
    QTest::addColumn<QString>("advice");
    QTest::newRow("service stopped") << "stopped" << "Connexion refusée"
                                     << "Le service Norvanta n’a pas répondu\u202f; réessayez plus tard.";
    QTest::newRow("HTTP 500") << "500" << "Erreur lors du transfert de "
                              << "Le service Norvanta n’a pas pu traiter la demande\u202f; réessayez plus tard.";
}

void TestFrenchWizard::networkFailureInFrench()
{
    if (!isFrenchRun())
        QSKIP("runs in the French copy started by inFrench");
    QFETCH(QString, failure);
    QFETCH(QString, toolkitWords);
    QFETCH(QString, advice);
    FlowRig rig;
    QVERIFY(rig.isServing());
    rig.openWindow();
    chooseFrench(rig);
    if (failure == QLatin1String("stopped"))
        rig.service().stop();
    else
        QVERIFY(rig.restartService({ QStringLiteral("--fail"), QStringLiteral("/api/v2/=") + failure }));

    QWidget* page = rig.window().goTo(PageId::ProductLookupPage);
    QVERIFY(page);
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("KEY-1"));
    rig.popups().press(PopupAnswerer::Right);
    QTest::mouseClick(button(page, "SubmitButton"), Qt::LeftButton);
    QVERIFY(rig.popups().waitForAnswered(1, 30000));
    const PopupRecord shown = rig.popups().records().first();
    QCOMPARE(shown.header, QStringLiteral("ERREUR"));
    QVERIFY2(shown.text.startsWith(toolkitWords), qPrintable(shown.text));
    QVERIFY2(shown.text.endsWith(QStringLiteral("\n\n") + advice), qPrintable(shown.text));
}

QTEST_MAIN(TestFrenchWizard)
#include "tst_frenchwizard.moc"
