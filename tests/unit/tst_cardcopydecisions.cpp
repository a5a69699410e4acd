#include "core/core.h"
#include "pages/sd/downloadmapsdpage.h"
#include "transfer/qtfilecopier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// The card page copies without being asked anything; a copier that asks is still answered, at
// whichever of its two signals it asks, and never left waiting.
class TestCardCopyDecisions : public QObject
{
    Q_OBJECT

private slots:
    void copierThatAsksIsAnswered_data();
    void copierThatAsksIsAnswered();
};

void TestCardCopyDecisions::copierThatAsksIsAnswered_data()
{
    QTest::addColumn<bool>("answerOnError");  // else the page hears only that the copier waits
    QTest::newRow("on the error") << true;
    QTest::newRow("on the waiting state") << false;
}

void TestCardCopyDecisions::copierThatAsksIsAnswered()
{
    QFETCH(bool, answerOnError);
    QTemporaryDir card;
    QVERIFY(card.isValid());
    Core::instance()->setSdCardPath(card.path());

    DownloadMapSDPage page;
    auto* copier = page.findChild<QtFileCopier*>();
    QVERIFY(copier);
    // Only the question and its answer are under test here, not what the page does after a copy.
    disconnect(copier, &QtFileCopier::done, &page, nullptr);
    if (answerOnError)
        disconnect(copier, &QtFileCopier::stateChanged, &page, nullptr);
    else
        disconnect(copier, &QtFileCopier::error, &page, nullptr);

    const QString source = card.filePath(QStringLiteral("new.img"));
    const QString destination = card.filePath(QStringLiteral("old.img"));
    QVERIFY(writeFile(source, QByteArray(64 * 1024, 'n')));
    QVERIFY(writeFile(destination, QByteArray("old map")));

    QSignalSpy errors(copier, &QtFileCopier::error);
    QSignalSpy done(copier, &QtFileCopier::done);
    // Without NonInteractive the copier stops at the existing destination and asks.
    copier->copy(source, destination);
    QVERIFY(done.wait(20000) || !done.isEmpty());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(1).value<QtFileCopier::Error>(), QtFileCopier::DestinationExists);
    QCOMPARE(errors.first().at(2).toBool(), true);
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(copier->state(), QtFileCopier::Idle);
    QCOMPARE(readFile(destination), QByteArray(64 * 1024, 'n'));
}

QTEST_MAIN(TestCardCopyDecisions)
#include "tst_cardcopydecisions.moc"
