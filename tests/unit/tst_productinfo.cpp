/*
 * Feeds JSON descriptions to ProductInfo::parse() and compares what its accessors then return.
 * parse_data() builds the table: a row pairs a JSON text with an Expected that starts as an empty
 * product and has only the affected fields changed. parse() runs one row and either accepts a
 * ParseError as the wanted result or compares the fields one by one. The rows draw the line
 * between input that rejects the whole description and input that quietly falls back to a default.
 * fieldsOfAFullDescription() then checks the key-to-field mapping on one complete description.
 */
#include "core/productinfo.h"

#include <QJsonDocument>
#include <QTest>

// What one parse should give; the row names the fields that differ from an empty product.
struct Expected
{
    // When set, only the error is checked and the other fields of the row are ignored.
    bool corrupted = false;
    bool isPcProduct = false;
    // A description without version numbers still reads as three zero parts, not as an empty
    // version.
    QString latest = QStringLiteral("0.0.0");
    QString sd = QStringLiteral("0.0.0");
    bool sdUpdateAvailable = false;
    QStringList cards;
    QList<qint64> cardSizes; // checked when the row gives them
    QString pcMap;
    QList<int> fids;
    QList<int> removeFids;
    QString notice;
    bool majorReleaseAvailable = false;
    int majorReleaseVersion = 0;
};
// Lets QTest carry the struct through a table column and QFETCH.
Q_DECLARE_METATYPE(Expected)

// The product description as the lookup fills it from the service's JSON.
class TestProductInfo : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void fieldsOfAFullDescription();
};

void TestProductInfo::parse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Expected>("expected");

    // Applies `change` to a fresh Expected, so nothing leaks from one row into the next and a row
    // states only what differs from an empty product.
    const auto row = [](const char* name, const char* json, auto change) {
        Expected expected;
        change(expected);
        QTest::newRow(name) << QByteArray(json) << expected;
    };
    // For texts that must parse without an error and leave the compared fields at their defaults.
    const auto same = [](Expected&) {};

    row("empty object", "{}", same);

    // Only the exact text SD is a card product.
    for (const char* format : { "PC", "pc", "Download", "sd" })
        QTest::newRow(qPrintable(QStringLiteral("format %1").arg(QLatin1String(format))))
            << QByteArray("{\"format\":\"") + format + "\"}" << [] { Expected e; e.isPcProduct = true; return e; }();
    // A missing format gives the same result, as the empty object above shows; it is any other
    // text that makes a PC product.
    row("format SD", R"({"format":"SD"})", same);
    row("format not a string", R"({"format":1})", [](Expected& e) { e.corrupted = true; });

    // The second entry is ignored altogether: fids is 1 alone, not 1 and 2.
    row("only the first PC sub-product",
        R"({"subproducts_PC":[{"map":"https://x/a.zip","fid":1},{"map":"https://x/b.zip","fid":2}]})",
        [](Expected& e) { e.pcMap = "https://x/a.zip"; e.fids = { 1 }; });
    // A single number becomes a list of one; an array is taken over in its order.
    row("fid number", R"({"subproducts_PC":[{"fid":1234}]})", [](Expected& e) { e.fids = { 1234 }; });
    row("fid array", R"({"subproducts_PC":[{"fid":[1234,5678]}]})", [](Expected& e) { e.fids = { 1234, 5678 }; });
    row("fid as a string", R"({"subproducts_PC":[{"fid":"1234"}]})", [](Expected& e) { e.corrupted = true; });
    // An entry without a fid still yields one, 0, whereas an empty list of entries yields none.
    row("fid missing reads 0", R"({"subproducts_PC":[{}]})", [](Expected& e) { e.fids = { 0 }; });
    row("fid not whole", R"({"subproducts_PC":[{"fid":12.5}]})", [](Expected& e) { e.corrupted = true; });
    // One bad element is enough: the valid 5 before the -1 does not save the description.
    row("fid negative", R"({"subproducts_PC":[{"fid":[5,-1]}]})", [](Expected& e) { e.corrupted = true; });
    row("empty PC list leaves fids empty", R"({"subproducts_PC":[]})", same);

    // Unlike fid, a single remove_fid of 0 or below is no error: it reads as nothing to remove,
    // and so does null.
    row("remove_fid 0", R"({"subproducts_PC":[{"fid":1,"remove_fid":0}]})", [](Expected& e) { e.fids = { 1 }; });
    row("remove_fid negative", R"({"subproducts_PC":[{"fid":1,"remove_fid":-3}]})", [](Expected& e) { e.fids = { 1 }; });
    row("remove_fid null", R"({"subproducts_PC":[{"fid":1,"remove_fid":null}]})", [](Expected& e) { e.fids = { 1 }; });
    row("remove_fid 77", R"({"subproducts_PC":[{"fid":1,"remove_fid":77}]})",
        [](Expected& e) { e.fids = { 1 }; e.removeFids = { 77 }; });
    // Inside an array the 0 is kept, although a 0 on its own is dropped.
    row("remove_fid array keeps 0", R"({"subproducts_PC":[{"fid":1,"remove_fid":[0,77]}]})",
        [](Expected& e) { e.fids = { 1 }; e.removeFids = { 0, 77 }; });

    // Only web addresses are downloaded: a description naming anything else is corrupted.
    for (const char* address : { "file:///home/owner/map.zip", "file://server/share/map.zip", "ftp://x/map.zip",
                                 "https://owner:secret@x/map.zip", "https:///map.zip", "/home/owner/map.zip",
                                 "C:/Users/owner/map.zip", "javascript:alert(1)", "data:,x" }) {
        const QByteArray value = QByteArray("\"") + address + '"';
        for (const char* json : { R"({"subproducts_PC":[{"fid":1,"map":%1}]})", R"({"subproducts_SD":[{"name":"A","map":%1}]})",
                                  R"({"basecamp_pc_download":%1})", R"({"additional_gps_data_url":%1})" }) {
            const QByteArray text = QByteArray(json).replace("%1", value);
            // The JSON text is the row's name, so a failure shows both the key and the address.
            // Nine addresses in four places make 36 rows.
            QTest::newRow(text.constData()) << text << [] { Expected e; e.corrupted = true; return e; }();
        }
    }
    // A port, plain http and a scheme in capitals are all accepted. Of the four addresses only the
    // PC map is compared; the others just must not raise the error.
    row("web addresses for every download",
        R"({"subproducts_PC":[{"fid":1,"map":"http://x:8080/a.zip"}],"subproducts_SD":[{"name":"A","map":"HTTPS://x/a.img"}],
            "basecamp_pc_download":"https://x/bc.exe","additional_gps_data_url":"https://x/poi.zip"})",
        [](Expected& e) { e.pcMap = "http://x:8080/a.zip"; e.fids = { 1 }; e.cards = { "A" }; });
    // Pages are opened, never fetched: the link check refuses what is not a web page.
    row("a link to a local file is no download", R"({"changelog_url":"file:///etc/passwd"})", same);

    // A valid first card does not help: one element of the wrong type rejects the whole
    // description.
    row("SD element not an object", R"({"subproducts_SD":[{"name":"A"},5]})", [](Expected& e) { e.corrupted = true; });
    row("first PC element not an object", R"({"subproducts_PC":["x"]})", [](Expected& e) { e.corrupted = true; });
    row("SD list not an array", R"({"subproducts_SD":{"name":"A"}})", [](Expected& e) { e.corrupted = true; });
    row("card name not a string", R"({"subproducts_SD":[{"name":["A"]}]})", [](Expected& e) { e.corrupted = true; });
    // Holds alike for a text, a list and a number: null takes the default where a value of the
    // wrong type would be an error.
    row("null values read as missing", R"({"product_name":null,"subproducts_SD":null,"latest_version_major":null})", same);
    row("SD cards in order", R"({"subproducts_SD":[{"name":"West"},{"name":"East"}]})",
        [](Expected& e) { e.cards = { "West", "East" }; });
    // An unusable size is no corruption, in contrast to the version numbers below: the card stays
    // in the list with size -1. The first size is above 2147483647, so it also shows that lengths
    // are not cut to 32 bits.
    row("SD image lengths: whole numbers above 0 only",
        R"({"subproducts_SD":[{"name":"A","size":4000000000},{"name":"B"},{"name":"C","size":"12"},
            {"name":"D","size":0},{"name":"E","size":-5},{"name":"F","size":12.5}]})",
        [](Expected& e) {
            e.cards = { "A", "B", "C", "D", "E", "F" };
            e.cardSizes = { 4000000000, -1, -1, -1, -1, -1 };
        });

    // The minor part decides before the update part: 24.2.0 is newer than 24.1.9 although 0 is
    // less than 9.
    row("newer than the card",
        R"({"latest_version_major":24,"latest_version_minor":2,"latest_version_update":0,
            "sd_version_major":24,"sd_version_minor":1,"sd_version_update":9})",
        [](Expected& e) { e.latest = "24.2.0"; e.sd = "24.1.9"; e.sdUpdateAvailable = true; });
    // The missing update part reads as 0, and equal versions offer no update.
    row("equal versions",
        R"({"latest_version_major":24,"latest_version_minor":2,"sd_version_major":24,"sd_version_minor":2})",
        [](Expected& e) { e.latest = "24.2.0"; e.sd = "24.2.0"; });
    // The unknown latest version reads as 0.0.0, which is below the card's 1.0.0, so no update is
    // offered.
    row("latest unknown, card 1.0.0", R"({"sd_version_major":1})", [](Expected& e) { e.sd = "1.0.0"; });
    row("a number written as text", R"({"latest_version_major":"24","latest_version_minor":3})",
        [](Expected& e) { e.corrupted = true; });
    row("a negative version", R"({"latest_version_major":-5,"latest_version_minor":-1})",
        [](Expected& e) { e.corrupted = true; });
    // One more than the largest 32-bit int, so it must be rejected and not wrap to a negative
    // number.
    row("a version beyond any int", R"({"latest_version_update":2147483648})", [](Expected& e) { e.corrupted = true; });
    row("a version that is no whole number", R"({"sd_version_minor":2.5})", [](Expected& e) { e.corrupted = true; });

    // In a raw string \n and \t stay two characters each; the JSON parser turns them into the line
    // break and the tab.
    row("white-space notice is empty", R"({"notice":" \n\t "})", same);
    // Only the ends are trimmed; the markup inside is kept as it came.
    row("notice trimmed", R"({"notice":"  See <a href='https://x'>here</a>\n"})",
        [](Expected& e) { e.notice = "See <a href='https://x'>here</a>"; });
    row("the text true is not a boolean", R"({"major_product_release_available":"true"})",
        [](Expected& e) { e.corrupted = true; });
    row("a major version written as text", R"({"major_product_release_version":"25"})",
        [](Expected& e) { e.corrupted = true; });
    row("major release", R"({"major_product_release_available":true,"major_product_release_version":25})",
        [](Expected& e) { e.majorReleaseAvailable = true; e.majorReleaseVersion = 25; });
}

void TestProductInfo::parse()
{
    QFETCH(QByteArray, json);
    QFETCH(Expected, expected);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A slip in a row's own JSON would give an empty object and be parsed as an empty product;
    // this fails the row instead.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

    ProductInfo info;
    try {
        info.parse(document.object());
    } catch (const ProductInfo::ParseError& failure) {
        // A row that should have parsed fails here and shows the parser's message.
        QVERIFY2(expected.corrupted, qPrintable(failure.message));
        QCOMPARE(failure.message, QStringLiteral("Corrupted product info detected"));
        // After an error nothing in `info` is compared.
        return;
    }
    QVERIFY2(!expected.corrupted, "the parse should have failed");

    QCOMPARE(info.isPcProduct(), expected.isPcProduct);
    QCOMPARE(info.latestVersion().segmentCount(), 3);
    QCOMPARE(info.sdVersion().segmentCount(), 3);
    QCOMPARE(info.latestVersion().toString(), expected.latest);
    QCOMPARE(info.sdVersion().toString(), expected.sd);
    QCOMPARE(info.sdUpdateAvailable(), expected.sdUpdateAvailable);
    QStringList cards;
    QList<qint64> cardSizes;
    for (const SdSubproduct& card : info.sdSubproducts()) {
        cards << card.name;
        cardSizes << card.size;
    }
    QCOMPARE(cards, expected.cards);
    // Rows that list cards without sizes, such as West and East, skip this check and need not
    // spell out their -1 values.
    if (!expected.cardSizes.isEmpty())
        QCOMPARE(cardSizes, expected.cardSizes);
    // Also runs for rows without a PC entry: pcSubproduct() must then give an empty address and
    // empty lists.
    QCOMPARE(info.pcSubproduct().mapUrl.toString(), expected.pcMap);
    QCOMPARE(info.pcSubproduct().fids, expected.fids);
    QCOMPARE(info.pcSubproduct().removeFids, expected.removeFids);
    QCOMPARE(info.notice(), expected.notice);
    QCOMPARE(info.majorReleaseAvailable(), expected.majorReleaseAvailable);
    QCOMPARE(info.majorReleaseVersion(), expected.majorReleaseVersion);
}

// Every key reaches its own field (a swapped pair of keys would pass the table above).
void TestProductInfo::fieldsOfAFullDescription()
{
    // The values compared below all differ, so two swapped keys cannot cancel out.
    const QByteArray json = R"({
        "product_name": "Norvanta Canada Topo", "format": "PC",
        "basecamp_pc_download": "https://x/BaseCamp.exe", "basecamp_pc_md5": "0123456789abcdef0123456789abcdef",
        "update_gps_firmware_url": "https://x/firmware", "changelog_url": "https://x/changes",
        "additional_gps_data_name": "POI", "additional_gps_data_url": "https://x/poi.zip",
        "additional_gps_data_instructions": "https://x/poi-help", "major_product_release_url": "https://x/major",
        "subproducts_SD": [{"name": "Card", "map": "https://x/gmapsupp.img", "md5": "aa"}],
        "subproducts_PC": [{"map": "https://x/map.zip", "md5": "bb", "fid": 7}]
    })";
    ProductInfo info;
    // No error check is needed here: JSON that failed to read would give an empty object, and the
    // product name below would not match.
    info.parse(QJsonDocument::fromJson(json).object());
    QCOMPARE(info.productName(), QStringLiteral("Norvanta Canada Topo"));
    QCOMPARE(info.baseCampDownloadUrl(), QUrl("https://x/BaseCamp.exe"));
    QCOMPARE(info.baseCampMd5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(info.updateGpsFirmwareUrl(), QUrl("https://x/firmware"));
    QCOMPARE(info.changelogUrl(), QUrl("https://x/changes"));
    QCOMPARE(info.additionalGpsDataName(), QStringLiteral("POI"));
    QCOMPARE(info.additionalGpsDataUrl(), QUrl("https://x/poi.zip"));
    QCOMPARE(info.additionalGpsDataInstructionsUrl(), QUrl("https://x/poi-help"));
    QCOMPARE(info.majorReleaseUrl(), QUrl("https://x/major"));
    // Comes before first(), which must not be called on an empty list; a failed comparison leaves
    // the test here.
    QCOMPARE(info.sdSubproducts().size(), 1);
    QCOMPARE(info.sdSubproducts().first().mapUrl, QUrl("https://x/gmapsupp.img"));
    QCOMPARE(info.sdSubproducts().first().md5, QStringLiteral("aa"));
    QCOMPARE(info.pcSubproduct().md5, QStringLiteral("bb"));
}

QTEST_GUILESS_MAIN(TestProductInfo)
#include "tst_productinfo.moc"
