#include "core/runproperties.h"

#include <QTest>
#include <QWidget>

// The facts of a run kept on the main window, under the property names other parts of the
// system know them by.
class TestRunProperties : public QObject
{
    Q_OBJECT

private slots:
    void keptOnTheWindowUnderTheirNames();
    void withoutAWindowNothingIsKept();
};

void TestRunProperties::keptOnTheWindowUnderTheirNames()
{
    QWidget window;
    QVERIFY(!RunProperties::versionChecked(&window));
    QCOMPARE(RunProperties::pcMapVersion(&window), QString());

    RunProperties::setVersionChecked(&window, true);
    RunProperties::setPcMapVersion(&window, QStringLiteral("2026.20"));
    QCOMPARE(window.property("CARTAVOLTA_VERSION_CHECKED").toBool(), true);
    QCOMPARE(window.property("PC_MAP_VERSION").toString(), QStringLiteral("2026.20"));

    window.setProperty("CARTAVOLTA_VERSION_CHECKED", false);
    window.setProperty("PC_MAP_VERSION", QStringLiteral("2025.10"));
    QVERIFY(!RunProperties::versionChecked(&window));
    QCOMPARE(RunProperties::pcMapVersion(&window), QStringLiteral("2025.10"));
}

void TestRunProperties::withoutAWindowNothingIsKept()
{
    // No main window is shown here: the reads say nothing is known, the writes change nothing.
    RunProperties::setVersionChecked(true);
    RunProperties::setPcMapVersion(QStringLiteral("2026.20"));
    QVERIFY(!RunProperties::versionChecked());
    QCOMPARE(RunProperties::pcMapVersion(), QString());
    QVERIFY(!RunProperties::versionChecked(nullptr));
}

QTEST_MAIN(TestRunProperties)
#include "tst_runproperties.moc"
