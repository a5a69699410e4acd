/*
 * Feeds response bodies, well formed and broken, to VersionDocument::read and compares the three
 * texts it gives back. QTest calls read() once for each row that read_data() adds, and QFETCH
 * finds the values by column name, so names and types must agree in both methods. The last column
 * holds what QVersionNumber makes of the current text.
 */
#include "core/versiondocument.h"

#include <QTest>
#include <QVersionNumber>

// Reading the vendor's version document, including the broken ones a server may send.
class TestVersionDocument : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestVersionDocument::read_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("urlWindows");
    QTest::addColumn<QString>("currentVersion");  // what the page compares; empty: no version

    QTest::newRow("plain")
        << QByteArray("<?xml version=\"1.0\"?><cartavolta><current>2.3.1</current><minimum>2.3</minimum>"
                      "<url_windows>https://x/dl</url_windows></cartavolta>")
        << "2.3.1" << "2.3" << "https://x/dl" << "2.3.1";
    // The root's name does not matter, nor do the depth or the prefix: v:current counts as
    // current. CDATA is read like plain text.
    QTest::newRow("anywhere, by local name, trimmed")
        << QByteArray("<a xmlns:v=\"urn:v\"><b><c><v:current>\n  2.4 \t</v:current></c></b>"
                      "<minimum><![CDATA[2.2]]></minimum></a>")
        << "2.4" << "2.2" << "" << "2.4";
    // Last in document order, not the highest: 2.3, 2.5, 2.4 gives 2.4.
    QTest::newRow("last occurrence wins")
        << QByteArray("<r><current>2.3</current><minimum>2.0</minimum><current>2.5</current><current>2.4</current></r>")
        << "2.4" << "2.0" << "" << "2.4";
    QTest::newRow("names are case-sensitive")
        << QByteArray("<r><Current>9</Current><MINIMUM>9</MINIMUM><current>2.3</current></r>")
        << "2.3" << "" << "" << "2.3";
    // The text before the child is kept and trimmed. Nothing after it counts, so the minimum stays
    // 2.1 although a later 9.0 would otherwise win.
    QTest::newRow("a child element stops the reading")
        << QByteArray("<r><minimum>2.1</minimum><current> 2.6 <b>x</b>7</current>"
                      "<url_windows>https://x/dl</url_windows><minimum>9.0</minimum></r>")
        << "2.6" << "2.1" << "" << "2.6";
    QTest::newRow("comments inside the text are skipped")
        << QByteArray("<r><current>2.<!-- soon -->5</current></r>") << "2.5" << "" << "" << "2.5";
    QTest::newRow("not XML") << QByteArray("Error: service unavailable") << "" << "" << "" << "";
    QTest::newRow("empty body") << QByteArray() << "" << "" << "" << "";
    // The undeclared entity ends the parsing. Values read before it stay; the minimum after it is
    // lost.
    QTest::newRow("broken after the first values")
        << QByteArray("<r><current>2.3</current><url_windows>https://x/dl</url_windows>&nope;<minimum>2.3</minimum></r>")
        << "2.3" << "" << "https://x/dl" << "2.3";
    QTest::newRow("HTML error page") << QByteArray("<html><body><h1>502 Bad Gateway</h1><hr></body>")
                                     << "" << "" << "" << "";
    QTest::newRow("text not starting with a digit") << QByteArray("<r><current>v2.3</current></r>")
                                                    << "v2.3" << "" << "" << "";
    // The text is kept whole; only the version parsed from it stops at the hyphen.
    QTest::newRow("version read up to the first stray character")
        << QByteArray("<r><current>2.10-beta</current></r>") << "2.10-beta" << "" << "" << "2.10";
    QTest::newRow("empty element") << QByteArray("<r><current/><minimum>  </minimum></r>") << "" << "" << "" << "";
}

void TestVersionDocument::read()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, current);
    QFETCH(QString, minimum);
    QFETCH(QString, urlWindows);
    QFETCH(QString, currentVersion);

    const VersionDocument document = VersionDocument::read(body);
    QCOMPARE(document.current, current);
    QCOMPARE(document.minimum, minimum);
    QCOMPARE(document.urlWindows, urlWindows);
    // Text without a leading number gives a null version, whose string is empty, as in the v2.3
    // row.
    QCOMPARE(QVersionNumber::fromString(document.current).toString(), currentVersion);
}

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included below.
QTEST_GUILESS_MAIN(TestVersionDocument)
#include "tst_versiondocument.moc"
