/*
 * Checks the addresses and network requests that Requests builds; the tests only inspect the
 * results and send nothing. The _data functions build the URLs and requests while their tables are
 * filled, and the matching test functions decode each query with serverReading() and compare the
 * items in order. Two pieces of process-wide state feed the results: environment variables holding
 * the service and site addresses, and the default locale that decides the language item.
 * initTestCase() sets the base address and the locale before the first table is built, and
 * cleanup() puts back what a test may have changed.
 */
#include "core/core.h"
#include "core/requests.h"

#include <QLocale>
#include <QTest>
#include <QUrlQuery>

namespace {

// The trailing slash matters: the expected document address is formed by appending "info.xml"
// directly to this text.
const QString ServiceBase = QStringLiteral("http://127.0.0.1:8123/api/v2/");

// The query as a server reads a form-encoded query: split on '&' and the first '=', '+' is a
// space, then percent escapes. The strictest reading any service may use.
QStringList serverReading(const QUrl& url)
{
    QStringList items;
    // Splitting has to happen on the still encoded query, where an '&' inside a value is "%26" and
    // cannot be taken for a separator. The encoded form is plain ASCII, so toLatin1() loses
    // nothing.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (QByteArray item : query.split('&')) {
        // This must come before the percent decoding. A raw "1+1" reads as "1 1", while "1%2B1"
        // has no '+' yet at this point and decodes to "1+1".
        item.replace('+', ' ');
        // Only the first '=' separates, so "a=b=c" gives the key "a" and the value "b=c".
        const int equals = item.indexOf('=');
        const QByteArray key = QByteArray::fromPercentEncoding(item.left(equals));
        const QByteArray value = QByteArray::fromPercentEncoding(item.mid(equals + 1));
        items << QString::fromUtf8(key) + QLatin1Char('=') + QString::fromUtf8(value);
    }
    return items;
}

}

// The addresses of every request to the vendor's service.
class TestRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void keysInOrder_data();
    void keysInOrder();
    void hostileValuesStayValues_data();
    void hostileValuesStayValues();
    void languageFollowsTheChoice();
    void versionDocument();
    void requestsBypassTheCache();
    void builtRequests_data();
    void builtRequests();
    void sitePage_data();
    void sitePage();
};

void TestRequests::initTestCase()
{
    // initTestCase() runs before the data functions, so the rows they build already carry this
    // base address.
    qputenv("CARTAVOLTA_SERVICE_URL", ServiceBase.toUtf8());
    // The rows expect "language=EN"; without a fixed locale they would depend on the machine
    // running the tests.
    QLocale::setDefault(QLocale(QLocale::English));
}

// Runs after each test function and each data row, also after a failed one, so neither the French
// locale nor a site address reaches the next test.
void TestRequests::cleanup()
{
    QLocale::setDefault(QLocale(QLocale::English));
    qunsetenv("CARTAVOLTA_SITE_URL");
}

void TestRequests::keysInOrder_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("items");
    const QString key = QStringLiteral("NV-1234-ABCD");
    // The value 2.2.9 is written out here, in hostileValuesStayValues() and in
    // builtRequests_data(), so a change of the reported version has to be made in all three.
    QTest::newRow("get_info") << Requests::getInfo(key)
                              << QStringList { "action=get_info", "product_key=NV-1234-ABCD", "language=EN",
                                               "cartavolta_version=2.2.9" };
    QTest::newRow("update_info_pc") << Requests::updateInfoPc(key, QVersionNumber(24, 10, 3))
                                    << QStringList { "action=update_info_pc", "product_key=NV-1234-ABCD",
                                                     "pc_version_major=24", "pc_version_minor=10",
                                                     "pc_version_update=3", "language=EN" };
    QTest::newRow("transfer_sd") << Requests::transferSd(key, QStringLiteral("Card West"), QVersionNumber(23, 1, 0))
                                 << QStringList { "action=transfer_sd", "product_key=NV-1234-ABCD",
                                                  "product_name_sd=Card West", "sd_version_major=23",
                                                  "sd_version_minor=1", "sd_version_update=0", "language=EN" };
    QTest::newRow("update_info_sd") << Requests::updateInfoSd(key, QVersionNumber(25, 0, 12))
                                    << QStringList { "action=update_info_sd", "product_key=NV-1234-ABCD",
                                                     "sd_version_major=25", "sd_version_minor=0",
                                                     "sd_version_update=12", "language=EN" };
    // QVersionNumber(24) holds one segment, and its missing minor and micro parts read as 0, so
    // the three items are 24, 0 and 0.
    QTest::newRow("short version is padded with zeros") << Requests::updateInfoPc(key, QVersionNumber(24))
                                                        << QStringList { "action=update_info_pc",
                                                                         "product_key=NV-1234-ABCD",
                                                                         "pc_version_major=24", "pc_version_minor=0",
                                                                         "pc_version_update=0", "language=EN" };
}

void TestRequests::keysInOrder()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, items);
    QVERIFY(url.isValid());
    // RemoveQuery drops the query but keeps a fragment, so a stray '#' part would make this
    // comparison fail too.
    QCOMPARE(url.toString(QUrl::RemoveQuery), ServiceBase);
    QCOMPARE(serverReading(url), items);
}

void TestRequests::hostileValuesStayValues_data()
{
    QTest::addColumn<QString>("value");
    // Each value holds characters that mean something in a URL or a form query. Left unescaped,
    // this one would split into two items and add a second action.
    QTest::newRow("ampersand adding a key") << "K1&action=update_info_pc";
    QTest::newRow("equals sign") << "a=b";
    QTest::newRow("hash cutting the query") << "K1#language=FR";
    QTest::newRow("plus is not a space") << "1+1";
    QTest::newRow("spaces") << "  two  words ";
    // The value looks encoded already, and "%zz" and the last '%' are not valid escapes. It comes
    // back unchanged only if each '%' is itself sent as "%25".
    QTest::newRow("percent escapes stay literal") << "%41%2B%zz%";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Côte-Nord ünï 地図");
    QTest::newRow("slashes and question marks") << "../?x=/;,";
    QTest::newRow("quotes and angle brackets") << "\"<a href='x'>\"";
}

void TestRequests::hostileValuesStayValues()
{
    QFETCH(QString, value);
    const QUrl info = Requests::getInfo(value);
    QVERIFY(info.isValid());
    // An unescaped '#' would end the query: "K1#language=FR" would leave the key "K1" and push
    // everything after it into the fragment.
    QVERIFY2(!info.hasFragment(), qPrintable(info.toString()));
    QCOMPARE(serverReading(info), QStringList({ "action=get_info", "product_key=" + value, "language=EN",
                                                "cartavolta_version=2.2.9" }));

    const QUrl transfer = Requests::transferSd(value, value, QVersionNumber(1, 2, 3));
    QVERIFY(!transfer.hasFragment());
    const QStringList items = serverReading(transfer);
    // Action, key, card name, three version parts and language make seven. The count exposes an
    // item smuggled in by the value and keeps the two at() calls below in range.
    QCOMPARE(items.size(), 7);
    QCOMPARE(items.at(1), "product_key=" + value);
    QCOMPARE(items.at(2), "product_name_sd=" + value);

    // The address survives the text round trip a network stack makes.
    QCOMPARE(QUrl(info.toString(QUrl::FullyEncoded), QUrl::StrictMode), info);
}

void TestRequests::languageFollowsTheChoice()
{
    // The locale changes after earlier tests have already built requests, so this passes only if
    // the language is worked out anew and not kept from the first use.
    QLocale::setDefault(QLocale(QLocale::French));
    QCOMPARE(Core::instance()->languageCode(), QStringLiteral("FR"));
    QVERIFY(serverReading(Requests::getInfo(QStringLiteral("K"))).contains(QStringLiteral("language=FR")));
    QVERIFY(serverReading(Requests::updateInfoSd(QStringLiteral("K"), QVersionNumber(1, 0, 0)))
                .contains(QStringLiteral("language=FR")));
}

void TestRequests::versionDocument()
{
    QCOMPARE(Requests::versionDocument(1700000000).toString(QUrl::FullyEncoded),
             ServiceBase + QStringLiteral("info.xml?t=1700000000"));
}

void TestRequests::requestsBypassTheCache()
{
    for (const QNetworkRequest& request :
         { Requests::getInfoRequest(QStringLiteral("K")), Requests::versionDocumentRequest(42) }) {
        QCOMPARE(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
                 int(QNetworkRequest::AlwaysNetwork));
    }
    // The request must wrap the same address as the plain URL function, so the query checks made
    // on one hold for the other.
    QCOMPARE(Requests::getInfoRequest(QStringLiteral("K")).url(), Requests::getInfo(QStringLiteral("K")));
}

// Every request the pages send, as Requests builds it: address, query and cache rule.
void TestRequests::builtRequests_data()
{
    QTest::addColumn<QNetworkRequest>("request");
    QTest::addColumn<QString>("address");  // without the query
    QTest::addColumn<QStringList>("items");
    // True where the request must carry the cache attribute, false where the attribute must be
    // left unset.
    QTest::addColumn<bool>("alwaysNetwork");
    const QString key = QStringLiteral("NV-1234-ABCD");
    QTest::newRow("get_info") << Requests::getInfoRequest(key) << ServiceBase
                              << QStringList { "action=get_info", "product_key=NV-1234-ABCD", "language=EN",
                                               "cartavolta_version=2.2.9" }
                              << true;
    QTest::newRow("update_info_pc") << Requests::updateInfoPcRequest(key, QVersionNumber(24, 10, 3)) << ServiceBase
                                    << QStringList { "action=update_info_pc", "product_key=NV-1234-ABCD",
                                                     "pc_version_major=24", "pc_version_minor=10",
                                                     "pc_version_update=3", "language=EN" }
                                    << true;
    // The version has two segments here, unlike the (23, 1, 0) in keysInOrder_data(), yet the
    // update part must still be sent as 0.
    QTest::newRow("transfer_sd") << Requests::transferSdRequest(key, QStringLiteral("Card West"), QVersionNumber(23, 1))
                                 << ServiceBase
                                 << QStringList { "action=transfer_sd", "product_key=NV-1234-ABCD",
                                                  "product_name_sd=Card West", "sd_version_major=23",
                                                  "sd_version_minor=1", "sd_version_update=0", "language=EN" }
                                 << false;
    QTest::newRow("update_info_sd") << Requests::updateInfoSdRequest(key, QVersionNumber(25, 0, 12)) << ServiceBase
                                    << QStringList { "action=update_info_sd", "product_key=NV-1234-ABCD",
                                                     "sd_version_major=25", "sd_version_minor=0",
                                                     "sd_version_update=12", "language=EN" }
                                    << false;
    QTest::newRow("version document") << Requests::versionDocumentRequest(1700000000)
                                      << ServiceBase + QStringLiteral("info.xml") << QStringList { "t=1700000000" }
                                      << true;
}

void TestRequests::builtRequests()
{
    QFETCH(QNetworkRequest, request);
    QFETCH(QString, address);
    QFETCH(QStringList, items);
    QFETCH(bool, alwaysNetwork);
    QVERIFY(request.url().isValid());
    QCOMPARE(request.url().toString(QUrl::RemoveQuery), address);
    QCOMPARE(serverReading(request.url()), items);
    const QVariant cache = request.attribute(QNetworkRequest::CacheLoadControlAttribute);
    // An unset attribute converts to 0, which is also the value of AlwaysNetwork, so isValid() is
    // what tells a request with the rule from one without it.
    QCOMPARE(cache.isValid(), alwaysNetwork);
    if (alwaysNetwork)
        QCOMPARE(cache.toInt(), int(QNetworkRequest::AlwaysNetwork));
}

void TestRequests::sitePage_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("page");
    // With or without a final slash on the site address, exactly one slash must stand before the
    // page name.
    QTest::newRow("bare host") << "http://127.0.0.1:9000" << "http://127.0.0.1:9000/cartavolta";
    QTest::newRow("trailing slash") << "http://127.0.0.1:9000/" << "http://127.0.0.1:9000/cartavolta";
    // The site's own path has to survive. Resolving "/cartavolta" against this address as an
    // absolute path would lose the "/en" part.
    QTest::newRow("site below a path") << "https://www.example.com/en/" << "https://www.example.com/en/cartavolta";
}

void TestRequests::sitePage()
{
    QFETCH(QString, site);
    QFETCH(QString, page);
    // The variable changes with each row, so the address has to be read when the page is asked
    // for.
    qputenv("CARTAVOLTA_SITE_URL", site.toUtf8());
    QCOMPARE(Requests::cartavoltaPage().toString(), page);
    // replace() changes `page` in place, so this comparison must stay after the one that needs the
    // original text. The name is passed with a leading slash here, which must not be doubled.
    QCOMPARE(Requests::sitePage(QStringLiteral("/review")).toString(), page.replace("cartavolta", "review"));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it; without it the test would not link.
QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
