#include "app/popupdialog.h"
#include "popupanswerer.h"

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

QTEST_MAIN(TestPopupAnswerer)
#include "tst_popupanswerer.moc"
