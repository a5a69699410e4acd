/*
 * Checks what AppVersionCheck::judge() makes of a version document: the verdict, the newest
 * version it passes on and the download page. The documents are built in memory by document() and
 * handed over directly, so no network is involved. Each _data function fills a table, and the test
 * of the same name runs once for each of its rows.
 */
#include "core/appversioncheck.h"
#include "core/requests.h"

#include <QTest>

namespace {

// The values go in unescaped, so a caller wanting markup inside one writes it as entities, as the
// "markup in the version" row does.
QByteArray document(const char* current, const char* minimum, const char* url = "https://example.com/dl")
{
    return QByteArray("<?xml version=\"1.0\"?><cartavolta><current>") + current + "</current><minimum>" + minimum
           + "</minimum><url_windows>" + url + "</url_windows></cartavolta>";
}

}

// Lets a test table hold the verdict as a column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(AppVersionCheck::Verdict)

// The verdict on the running version from the vendor's version document.
class TestAppVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void downloadPageIsAWebAddress_data();
    void downloadPageIsAWebAddress();
};

void TestAppVersionCheck::judge_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("running");
    QTest::addColumn<AppVersionCheck::Verdict>("verdict");
    QTest::addColumn<QString>("current");

    using V = AppVersionCheck::Verdict;
    QTest::newRow("up to date") << document("2.2.9", "2.0") << "2.2.9" << V::NothingToSay << "";
    // The document does name 2.2.9, yet current is expected empty: a version is passed on only
    // along with something to say.
    QTest::newRow("newer than the document") << document("2.2.9", "2.0") << "2.3" << V::NothingToSay << "";
    QTest::newRow("newer one offered") << document("2.3.1", "2.0") << "2.2.9" << V::UpdateAvailable << "2.3.1";
    // As text "2.10" would sort before "2.9"; by number 10 is above 9.
    QTest::newRow("compared as numbers, not text") << document("2.10", "2.0") << "2.9" << V::UpdateAvailable << "2.10";
    // 2.2.9 is also older than the newest version, so this row fixes that the requirement wins
    // over the offer.
    QTest::newRow("below the minimum") << document("2.3.1", "2.3") << "2.2.9" << V::UpdateRequired << "2.3.1";
    QTest::newRow("below the minimum, no newest named") << document("", "2.3") << "2.2.9" << V::UpdateRequired << "";
    // The minimum itself is still allowed, so the update is only offered.
    QTest::newRow("at the minimum") << document("2.3.1", "2.2.9") << "2.2.9" << V::UpdateAvailable << "2.3.1";
    // Nothing came, or nothing readable: nothing is said and the owner goes on.
    QTest::newRow("no answer") << QByteArray() << "2.2.9" << V::NothingToSay << "";
    QTest::newRow("not a document") << QByteArray("<html>busy</html>") << "2.2.9" << V::NothingToSay << "";
    QTest::newRow("versions that are no numbers") << document("soon", "later") << "2.2.9" << V::NothingToSay << "";
    // Shown as text by the page: the check hands it on as it came.
    QTest::newRow("markup in the version") << document("3.0&lt;b&gt;", "2.0") << "2.2.9" << V::UpdateAvailable
                                           << "3.0<b>";
}

void TestAppVersionCheck::judge()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, running);
    QFETCH(AppVersionCheck::Verdict, verdict);
    QFETCH(QString, current);
    const AppVersionCheck::Outcome outcome = AppVersionCheck::judge(body, running);
    QCOMPARE(outcome.verdict, verdict);
    QCOMPARE(outcome.current, current);
}

void TestAppVersionCheck::downloadPageIsAWebAddress_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QUrl>("page");
    QTest::newRow("web address") << QByteArray("https://example.com/dl") << QUrl(QStringLiteral("https://example.com/dl"));
    QTest::newRow("local file") << QByteArray("file:///C:/Windows/evil.exe") << Requests::cartavoltaPage();
    QTest::newRow("other scheme") << QByteArray("javascript:alert(1)") << Requests::cartavoltaPage();
    // constData() of an empty array is an empty string, not a missing argument, so the document
    // carries an empty address rather than the default one.
    QTest::newRow("none") << QByteArray() << Requests::cartavoltaPage();
}

void TestAppVersionCheck::downloadPageIsAWebAddress()
{
    QFETCH(QByteArray, url);
    QFETCH(QUrl, page);
    QCOMPARE(AppVersionCheck::judge(document("3.0", "3.0", url.constData()), QStringLiteral("2.2.9")).downloadPage, page);
}

QTEST_MAIN(TestAppVersionCheck)
#include "tst_appversioncheck.moc"
