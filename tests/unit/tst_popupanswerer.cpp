#include "app/popupdialog.h"
#include "popupanswerer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <new>

namespace {

// Runs `dialog` modally; one that nobody answers closes itself with -1 after `giveUpMs`, so a
// test fails instead of hanging.
int runPopup(PopupDialog* dialog, const QString& header, int giveUpMs = 5000)
{
    dialog->setHeader(header);
    dialog->setLeftButtonText(QStringLiteral("NO"));
    dialog->setRightButtonText(QStringLiteral("YES"));
    QTimer::singleShot(giveUpMs, dialog, [dialog] { dialog->done(-1); });
    return dialog->exec();
}

}

// The popup helper of the flow tests: which popup it answers, and how often.
class TestPopupAnswerer : public QObject
{
    Q_OBJECT

private slots:
    void popupWhereAnAnsweredOneWas();
    void popupIsAnsweredOnce();
    void popupNobodyExpected_data();
    void popupNobodyExpected();
};

// A popup built in the memory of one already answered and gone is a new popup: it gets the next
// answer. Told apart by address, it would wait for ever.
void TestPopupAnswerer::popupWhereAnAnsweredOneWas()
{
    PopupAnswerer answerer;
    answerer.press(PopupAnswerer::Right);
    answerer.press(PopupAnswerer::Left);

    alignas(PopupDialog) unsigned char place[sizeof(PopupDialog)];
    QList<int> results;
    for (const QString& header : { QStringLiteral("First"), QStringLiteral("Second") }) {
        auto* dialog = new (place) PopupDialog;
        results << runPopup(dialog, header);
        dialog->~PopupDialog();
    }
    QCOMPARE(results, (QList<int> { QDialog::Accepted, QDialog::Rejected }));
    QCOMPARE(answerer.records().size(), 2);
    QCOMPARE(answerer.records().at(1).header, QStringLiteral("SECOND"));
    QCOMPARE(answerer.pending(), 0);
}

// An action that leaves its popup open does not hand the same popup the next answer: that one
// waits for the next popup.
void TestPopupAnswerer::popupIsAnsweredOnce()
{
    PopupAnswerer answerer;
    answerer.handle([](PopupDialog*) {});
    answerer.press(PopupAnswerer::Right);

    PopupDialog first;
    QCOMPARE(runPopup(&first, QStringLiteral("Left open"), 500), -1);
    QCOMPARE(answerer.records().size(), 1);
    QCOMPARE(answerer.pending(), 1);

    PopupDialog second;
    QCOMPARE(runPopup(&second, QStringLiteral("Next")), int(QDialog::Accepted));
    QCOMPARE(answerer.records().size(), 2);
    QCOMPARE(answerer.records().at(1).header, QStringLiteral("NEXT"));
}

void TestPopupAnswerer::popupNobodyExpected_data()
{
    QTest::addColumn<int>("answers");  // queued for the popups before it
    QTest::newRow("no answer at all") << 0;
    QTest::newRow("one more popup than answers") << 1;
}

// A popup that comes with no answer queued fails the test at once, naming itself, and is closed:
// left open, it would hold the test in its modal loop until the test runner gives up.
void TestPopupAnswerer::popupNobodyExpected()
{
    QFETCH(int, answers);
    PopupAnswerer answerer;
    for (int i = 0; i < answers; ++i) {
        answerer.press(PopupAnswerer::Right);
        PopupDialog expected;
        QCOMPARE(runPopup(&expected, QStringLiteral("Expected")), int(QDialog::Accepted));
    }

    PopupDialog surprise;
    surprise.setText(QStringLiteral("Download failed. Would you like to try again?"));
    QElapsedTimer clock;
    clock.start();
    QEXPECT_FAIL("", "the popup came with no answer queued", Continue);
    const int result = runPopup(&surprise, QStringLiteral("Error"), 60000);
    QVERIFY2(clock.elapsed() < 30000, "the popup was left open");
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(answerer.records().size(), answers);
    QCOMPARE(answerer.unexpected().size(), 1);
    QCOMPARE(answerer.unexpected().first().header, QStringLiteral("ERROR"));
    QCOMPARE(answerer.unexpected().first().text, QStringLiteral("Download failed. Would you like to try again?"));
}

QTEST_MAIN(TestPopupAnswerer)
#include "tst_popupanswerer.moc"
