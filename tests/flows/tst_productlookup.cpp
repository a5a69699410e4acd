/*
 * Drives the product lookup page as an owner would, with typed keys, Enter and mouse clicks, and
 * checks the popup shown, the page reached, the product held by Core and the requests in the
 * service's log. init() builds a new FlowRig and puts a previous product and key into Core before
 * the window opens, so a failed lookup can be shown to leave both alone. A test fills the
 * catalogue, arranges the answer to an expected popup, submits a key and then waits. Success means
 * arriving on UpdateFirmwarePage; failure means one popup and the same page, ready for another
 * try.
 */
#include "app/mainwindow.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "transfer/replytimeout.h"
#include "flowrig.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <memory>

namespace {

// Compared exactly with the popup's right button, so a change to that caption must be made here
// too. The arrow is written as an escape to keep the match independent of the source file's
// encoding.
const QString BackButton = QStringLiteral("\u227A BACK");
// Expected both for a description that cannot be used and for a refusal that carries no words of
// its own.
const QString Corrupted = QStringLiteral("Corrupted product info detected");

// Text that does not parse, or whose top level is not an object, gives an empty object and no
// error, so a slip in a test's literal shows up only later, as a product without its fields.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Counts on the service's side, so a request is seen even if the page ignored its reply. The cast
// gives QCOMPARE an int to set against an int literal.
int getInfoRequests(const ServiceLauncher& service)
{
    return int(service.logLines().filter(QStringLiteral("action=get_info")).size());
}

// Catches every message the process prints while it lives.
class MessageCatcher
{
public:
    // The list outlives each catcher, so it is cleared here to keep an earlier catcher's messages
    // out of this one's.
    MessageCatcher()
    {
        s_messages.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // write to a static list. The previous handler is saved but not called: messages caught
        // here do not reach it.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            s_messages.append(text);
        });
    }
    // Puts back the handler found at construction, so catchers that overlap must be destroyed in
    // the reverse order of their creation.
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    static QStringList messages() { return s_messages; }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

}

// The product lookup against the stand-in service: one request at a time, every kind of
// answer, the notice, network failures; the owner stays on the page after every failure.
class TestProductLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name plus _data and runs it once per row.
    // init() and cleanup() run around each row, so no row sees the window or service of another.
    void answers_data();
    void answers();
    void oneLookupAtATime_data();
    void oneLookupAtATime();
    void noticeComesFirst_data();
    void noticeComesFirst();
    void multiLineNoticeKeepsItsMarkup();
    void oversizedAnswerIsCorrupted();
    void serviceWordsAreShownAsText();
    void networkFailureKeepsThePageUsable_data();
    void networkFailureKeepsThePageUsable();
    void submitNeedsAKey_data();
    void submitNeedsAKey();

private:
    QWidget* openLookupPage();
    QLineEdit* keyEdit() const;
    QPushButton* submitButton() const;
    QProgressBar* indicator() const;
    void verifyPageIsIdle(QWidget* page);
    void verifyPreviousProductKept();

    std::unique_ptr<FlowRig> m_rig;
    // Compared by address in verifyPreviousProductKept(), which reads the object's fields through
    // Core and not through this pointer.
    ProductInfo* m_previous = nullptr;
};

void TestProductLookup::initTestCase()
{
    // Done once, before the first init() opens a window.
    setUpApplicationLook(*qApp);
}

void TestProductLookup::init()
{
    m_rig = std::make_unique<FlowRig>();
    // A failure here makes QtTest skip the test function, so no test runs against a service that
    // did not start.
    QVERIFY(m_rig->isServing());

    // What an earlier product run of the process left.
    m_previous = new ProductInfo;
    m_previous->parse(json(R"({"product_name": "Previous product", "format": "PC"})"));
    Core::instance()->setProductInfo(m_previous);
    Core::instance()->setProductKey(QStringLiteral("PREVIOUS"));

    // Comes last so that the window opens with the previous product and key already in Core.
    m_rig->openWindow();
}

void TestProductLookup::cleanup()
{
    // Releases the rig before the next init(). Without this, the assignment there would build the
    // new rig while the old one still existed, since make_unique finishes before the old pointer
    // is dropped.
    m_rig.reset();
}

QWidget* TestProductLookup::openLookupPage()
{
    QWidget* page = m_rig->window().goTo(PageId::ProductLookupPage);
    // Being led to a different page counts as a failure: the result is null then too, so callers
    // need just one check.
    return page && page->objectName() == QLatin1String("ProductLookupPage") ? page : nullptr;
}

QLineEdit* TestProductLookup::keyEdit() const
{
    // Searched afresh on each call, since the current page changes during a test. The result is
    // null on a page without this field, so callers use it only while the lookup page is showing.
    return m_rig->window().currentPage()->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
}

QPushButton* TestProductLookup::submitButton() const
{
    return m_rig->window().currentPage()->findChild<QPushButton*>(QStringLiteral("SubmitButton"));
}

QProgressBar* TestProductLookup::indicator() const
{
    // Searched from the top-level window and not from the page, because the indicator is a child
    // of that window, as oneLookupAtATime() checks.
    return m_rig->window().window()->findChild<QProgressBar*>(QStringLiteral("NetworkingIndicator"));
}

// A failed check returns from this helper only. The test is marked as failed, but its caller goes
// on with the next statement. Nothing here waits, so callers first wait for the submit button to
// be enabled.
void TestProductLookup::verifyPageIsIdle(QWidget* page)
{
    QCOMPARE(m_rig->window().currentPage(), page);
    QVERIFY(keyEdit()->isEnabled());
    QVERIFY2(submitButton()->isEnabled(), "the key is still there, so the owner can submit again");
    QVERIFY(indicator());
    QVERIFY(!indicator()->isVisible());
}

void TestProductLookup::verifyPreviousProductKept()
{
    // The address shows that Core was not given another object; the name below shows that the old
    // object was not filled with new data.
    QCOMPARE(Core::instance()->productInfo(), m_previous);
    QCOMPARE(Core::instance()->productInfo()->productName(), QStringLiteral("Previous product"));
    QCOMPARE(Core::instance()->productKey(), QStringLiteral("PREVIOUS"));
}

void TestProductLookup::answers_data()
{
    QTest::addColumn<QByteArray>("productFile"); // empty: the service does not know the key
    QTest::addColumn<QString>("error");          // empty: the description is accepted
    QTest::addColumn<QString>("productName");

    // With an empty file answers() adds nothing to the catalogue, so the expected text is the
    // service's own reply to a key it does not have.
    QTest::newRow("unknown key") << QByteArray() << "Unknown product key." << "";
    QTest::newRow("refusal: prefix, blank and line break are not shown")
        << QByteArray("Error: Unknown key\n") << "Unknown key" << "";
    // The bytes C3 A9 are U+00E9 in UTF-8; both blanks after the colon and the CR LF must go. The
    // blank after \xa9 also ends the escape: a hex digit in that place would be read as part of
    // it.
    QTest::newRow("refusal in UTF-8 with CR LF")
        << QByteArray("Error:  Cl\xc3\xa9 inconnue\r\n") << QStringLiteral("Cl\u00e9 inconnue") << "";
    // A refusal without a message of its own must still tell the owner something.
    QTest::newRow("refusal with no message") << QByteArray("Error:") << Corrupted << "";
    // C2 A0 is a no-break space in UTF-8, so trimming has to cover more than ASCII blanks. With
    // it, the tab and the line break gone, nothing is left to show.
    QTest::newRow("refusal with only blanks") << QByteArray("Error: \xc2\xa0\t\r\n") << Corrupted << "";
    QTest::newRow("bare object") << QByteArray(R"({"product_name": "Alps", "format": "PC"})") << "" << "Alps";
    QTest::newRow("array holding the product")
        << QByteArray(R"([{"product_name": "Alps", "format": "SD"}])") << "" << "Alps";
    QTest::newRow("empty array") << QByteArray("[]") << Corrupted << "";
    QTest::newRow("not JSON") << QByteArray("<html>Service unavailable</html>") << Corrupted << "";
    // Stops right after the name "format", with no value and no closing brace. The product name
    // before it is complete, yet it must not be accepted as a partial product.
    QTest::newRow("cut-off JSON") << QByteArray(R"({"product_name": "Alps", "format")") << Corrupted << "";
    // This is valid JSON, so parsing alone does not reject it: the list holds the number 42 where
    // a subproduct object belongs.
    QTest::newRow("rejected by the product model")
        << QByteArray(R"({"product_name": "Alps", "subproducts_SD": [42]})") << Corrupted << "";
    // Every download address is a web address; one on the local disk is never fetched.
    QTest::newRow("PC map on the local disk")
        << QByteArray(R"({"product_name": "Alps", "format": "PC", "subproducts_PC": [{"map": "file:///tmp/map.zip", "fid": 1}]})")
        << Corrupted << "";
    // The address rows each use a different field, so a check made on PC maps alone would not pass
    // them all.
    QTest::newRow("card image on a share")
        << QByteArray(R"({"product_name": "Alps", "subproducts_SD": [{"name": "Alps", "map": "file://server/maps/gmapsupp.img"}]})")
        << Corrupted << "";
    QTest::newRow("installer from another scheme")
        << QByteArray(R"({"product_name": "Alps", "basecamp_pc_download": "ftp://x/install.exe"})") << Corrupted << "";
    // The scheme is https, so this row fails on the user name and password in the address and not
    // on its scheme.
    QTest::newRow("GPS data address with a password")
        << QByteArray(R"({"product_name": "Alps", "additional_gps_data_url": "https://owner:secret@x/poi.zip"})")
        << Corrupted << "";
}

void TestProductLookup::answers()
{
    QFETCH(QByteArray, productFile);
    QFETCH(QString, error);
    QFETCH(QString, productName);
    if (!productFile.isEmpty())
        m_rig->catalogue().addRawProduct(QStringLiteral("KEY-1"), productFile);

    // Turns null when the page is deleted, which is how the success branch sees that the page is
    // gone.
    QPointer<QWidget> page = openLookupPage();
    QVERIFY(page);
    // The blanks around the key are typed on purpose: Core must end up with "KEY-1", without them.
    QTest::keyClicks(keyEdit(), QStringLiteral("  KEY-1 "));
    if (!error.isEmpty())
        m_rig->popups().press(PopupAnswerer::Right);
    QTest::mouseClick(submitButton(), Qt::LeftButton);

    if (error.isEmpty()) {
        QTRY_COMPARE(m_rig->window().currentPageName(), QStringLiteral("UpdateFirmwarePage"));
        // No answer was arranged for accepted rows, and none may be needed: a good description
        // without a notice goes straight on.
        QVERIFY(m_rig->popups().records().isEmpty());
        QVERIFY(page.isNull());
        QCOMPARE(Core::instance()->productInfo()->productName(), productName);
        QCOMPARE(Core::instance()->productKey(), QStringLiteral("KEY-1"));
        return;
    }
    QVERIFY(m_rig->popups().waitForAnswered(1));
    const PopupRecord shown = m_rig->popups().records().first();
    QCOMPARE(shown.header, QStringLiteral("ERROR"));
    QCOMPARE(shown.text, error);
    QCOMPARE(shown.leftButton, QString());
    QCOMPARE(shown.rightButton, BackButton);
    // Waits for the page to unlock, because the checks in verifyPageIsIdle() look just once.
    QTRY_VERIFY(submitButton()->isEnabled());
    verifyPageIsIdle(page);
    verifyPreviousProductKept();
}

void TestProductLookup::oneLookupAtATime_data()
{
    // Each column picks Enter (true) or a click on SUBMIT (false) for one of the two presses.
    QTest::addColumn<bool>("enterFirst");
    QTest::addColumn<bool>("enterSecond");
    QTest::newRow("SUBMIT twice") << false << false;
    QTest::newRow("Enter, then SUBMIT") << true << false;
    QTest::newRow("SUBMIT, then Enter") << false << true;
}

void TestProductLookup::oneLookupAtATime()
{
    QFETCH(bool, enterFirst);
    QFETCH(bool, enterSecond);
    // An unusual key, so that finding it in a printed message cannot be a coincidence.
    const QString key = QStringLiteral("SECRET-KEY-77");
    m_rig->catalogue().addProduct(key, json(R"({"product_name": "Alps", "format": "PC"})"));
    // A slow answer, so that the second press comes while the lookup runs.
    QVERIFY(m_rig->restartService({ QStringLiteral("--delay"), QStringLiteral("/api/v2/=400") }));

    MessageCatcher messages;
    QVERIFY(openLookupPage());
    QTest::keyClicks(keyEdit(), key);
    const auto press = [this](bool enter) {
        if (enter)
            QTest::keyClick(keyEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(submitButton(), Qt::LeftButton);
    };
    press(enterFirst);
    // Checked without waiting: the page has to lock during the press itself, or a quick second
    // press could start another lookup.
    QVERIFY(!submitButton()->isEnabled());
    QVERIFY(!keyEdit()->isEnabled());
    QPointer<QProgressBar> running = indicator();
    QVERIFY(running);
    QVERIFY(running->isVisible());
    QCOMPARE(running->parentWidget(), m_rig->window().window());
    QCOMPARE(running->width(), m_rig->window().window()->width());
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    QCOMPARE(running->minimum(), 0);
    QCOMPARE(running->maximum(), 0);
    // Both the field and the button are disabled by now, so this press must start nothing.
    press(enterSecond);

    QTRY_COMPARE(m_rig->window().currentPageName(), QStringLiteral("UpdateFirmwarePage"));
    QVERIFY2(running.isNull(), "the indicator goes with its page");
    // Gives a wrongly sent second request time to reach the log; counting at once could miss it.
    QTest::qWait(100);
    QCOMPARE(getInfoRequests(m_rig->service()), 1);
    QCOMPARE(Core::instance()->productKey(), key);
    // The key must not appear in anything printed since the catcher was created, just before the
    // page was opened.
    for (const QString& message : MessageCatcher::messages())
        QVERIFY2(!message.contains(key), qPrintable(message));
}

void TestProductLookup::noticeComesFirst_data()
{
    QTest::addColumn<QString>("link");    // the address of the notice's link
    QTest::addColumn<QString>("opened");  // relative to the service's root; empty: nothing opens
    // ${BASE} has become the service's root address by the time the link is followed, so this row
    // must open "changelog" under that root.
    QTest::newRow("a page of the site") << "${BASE}/changelog" << "changelog";
    QTest::newRow("a program on the disk") << "file:///C:/Windows/System32/calc.exe" << "";
    QTest::newRow("a script") << "javascript:alert(1)" << "";
}

void TestProductLookup::noticeComesFirst()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    // The blanks around the notice are deliberate: the check for "</a>.</p>" below passes only if
    // the trailing ones are removed before the text is wrapped in a paragraph.
    m_rig->catalogue().addProduct(
        QStringLiteral("NOTICE-1"),
        json(QStringLiteral(R"({"product_name": "Alps", "format": "PC",
                 "notice": "  Read <a href=\"%1\">what changed</a>.  "})").arg(link).toUtf8()));
    UrlRecorder browser;
    QString pageAtPopup;
    // The handler writes to locals by reference, so they are declared before it and read only
    // after waitForAnswered(). It notes the current page while the popup is open, which shows that
    // the notice comes before the move to the next page.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        pageAtPopup = m_rig->window().currentPageName();
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("TextLabel"));
        // The owner reaches the link with the keyboard and follows it, as a click would.
        text->setFocus();
        // Tab selects the link inside the label; without that, Return would have no link to
        // follow.
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::keyClick(text, Qt::Key_Return);
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });

    QVERIFY(openLookupPage());
    QTest::keyClicks(keyEdit(), QStringLiteral("NOTICE-1"));
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1));
    QTRY_COMPARE(m_rig->window().currentPageName(), QStringLiteral("UpdateFirmwarePage"));

    const PopupRecord shown = m_rig->popups().records().first();
    QCOMPARE(shown.header, QStringLiteral("INFORMATION"));
    QCOMPARE(shown.leftButton, QString());
    QCOMPARE(shown.rightButton, QStringLiteral("CONTINUE \u227B"));
    QVERIFY2(shown.text.contains(QStringLiteral(":/images/info.svg")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("what changed</a>.</p>")), qPrintable(shown.text));
    QCOMPARE(pageAtPopup, QStringLiteral("ProductLookupPage"));
    // The whole list is compared, so a second opening fails as well, and for the disk and script
    // links the list must stay empty.
    const QList<QUrl> expected =
        opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { m_rig->service().rootUrl().resolved(QUrl(opened)) };
    QCOMPARE(browser.opened(), expected);
    QCOMPARE(Core::instance()->productInfo()->productName(), QStringLiteral("Alps"));
}

// Vendor markup written over several lines is shown as the vendor wrote it: no line break is
// put inside a tag (which broke the link and showed its address as text) or between list items.
void TestProductLookup::multiLineNoticeKeepsItsMarkup()
{
    // In a raw string \n stays as two characters, which the JSON parser turns into a line break.
    // The notice thus has breaks inside the tag, inside the link's words and between the list
    // items.
    m_rig->catalogue().addProduct(
        QStringLiteral("NOTICE-2"),
        json(R"({"product_name": "Alps", "format": "PC",
                 "notice": "Read <a\nhref=\"${BASE}/changelog\">what\nchanged</a>:\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>"})"));
    UrlRecorder browser;
    QString shownAsText;
    m_rig->popups().handle([&](PopupDialog* dialog) {
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("TextLabel"));
        // Renders the label's markup to the plain text an owner would read. A broken tag would
        // show up there as words such as "href".
        QTextDocument document;
        document.setHtml(text->text());
        shownAsText = document.toPlainText();
        text->setFocus();
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::keyClick(text, Qt::Key_Return);
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(openLookupPage());
    QTest::keyClicks(keyEdit(), QStringLiteral("NOTICE-2"));
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1));

    QVERIFY2(!shownAsText.contains(QLatin1String("href")), qPrintable(shownAsText));
    // The break between "what" and "changed" reads as one blank, and the break before the list
    // leaves the blank after the colon. Extra breaks between the items would separate "one" and
    // "two" further and fail this.
    QVERIFY2(shownAsText.contains(QStringLiteral("Read what changed: \none\ntwo")), qPrintable(shownAsText));
    QCOMPARE(browser.opened(), QList<QUrl> { m_rig->service().rootUrl().resolved(QUrl(QStringLiteral("changelog"))) });
}

// A description of megabytes is no description: the answer is cut off when it passes the cap,
// and the owner hears that the product info is corrupted.
void TestProductLookup::oversizedAnswerIsCorrupted()
{
    // The notice is 6 << 20 = 6291456 characters long. The text around it is well-formed JSON with
    // a name and a format, so its size is the one reason to turn it down.
    m_rig->catalogue().addRawProduct(QStringLiteral("HUGE-1"), R"({"product_name": "Alps", "format": "PC", "notice": ")"
                                                                    + QByteArray(6 << 20, 'x') + R"("})");
    QVERIFY(openLookupPage());
    QTest::keyClicks(keyEdit(), QStringLiteral("HUGE-1"));
    m_rig->popups().press(PopupAnswerer::Right);
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, Corrupted);
    QCOMPARE(m_rig->window().currentPageName(), QStringLiteral("ProductLookupPage"));
}

// The service's refusal is its own text: shown as written, never as markup that shapes the popup
// or loads a picture.
void TestProductLookup::serviceWordsAreShownAsText()
{
    m_rig->catalogue().addRawProduct(QStringLiteral("MARKUP-1"),
                                     R"(Error: <b>Unknown</b> key <img src="file:///etc/hostname">)");
    // Starts as the opposite of the expected value, so the test cannot pass if the handler never
    // ran.
    Qt::TextFormat format = Qt::RichText;
    QString text;
    m_rig->popups().handle([&](PopupDialog* dialog) {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("TextLabel"));
        format = label->textFormat();
        // Without the zero-width break opportunities the popup puts into long runs.
        text = label->text().remove(QChar(0x200B));
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QVERIFY(openLookupPage());
    QTest::keyClicks(keyEdit(), QStringLiteral("MARKUP-1"));
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1));
    // The format matters as much as the text: under automatic detection a QLabel could take the
    // same words for markup and render them.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral(R"(<b>Unknown</b> key <img src="file:///etc/hostname">)"));
}

void TestProductLookup::networkFailureKeepsThePageUsable_data()
{
    QTest::addColumn<QString>("failure"); // "stopped", "silent", or the HTTP status the service answers with
    QTest::addColumn<QString>("advice");
    // Which advice is due depends on whether any HTTP answer came: a stopped or silent service
    // gave none, while a 404 or 500 is an answer.
    const QString noAnswer = QStringLiteral("The Norvanta service did not answer; try again later.");
    const QString refused = QStringLiteral("The Norvanta service could not handle the request; try again later.");
    QTest::newRow("service stopped") << "stopped" << noAnswer;
    QTest::newRow("HTTP 500") << "500" << refused;
    QTest::newRow("HTTP 404") << "404" << refused;
    QTest::newRow("no answer: the service takes the request and keeps it") << "silent" << noAnswer;
}

void TestProductLookup::networkFailureKeepsThePageUsable()
{
    QFETCH(QString, failure);
    const QString key = QStringLiteral("KEY-2");
    m_rig->catalogue().addProduct(key, json(R"({"product_name": "Alps", "format": "PC"})"));
    const bool silent = failure == QLatin1String("silent");
    // "stopped" leaves nothing to connect to, "silent" takes the request but holds back its
    // answer, and any other value is passed on as the HTTP status to fail with.
    if (failure == QLatin1String("stopped"))
        m_rig->service().stop();
    else if (silent)
        QVERIFY(m_rig->restartService({ QStringLiteral("--delay"), QStringLiteral("/api/v2/=120000") }));
    else
        QVERIFY(m_rig->restartService({ QStringLiteral("--fail"), QStringLiteral("/api/v2/=") + failure }));

    // The toolkit's own words for this failure, from a request of the test's own; a silent
    // service is given up on, as the page gives up on it after its deadline.
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed first. The reply is the manager's child:
    // in the other order the manager would delete it and this pointer would delete it again.
    std::unique_ptr<QNetworkReply> probe(manager.get(Requests::getInfoRequest(key)));
    // A short deadline keeps the probe quick; the page's own deadline is waited for further down.
    if (silent)
        ReplyTimeout::set(probe.get(), 100);
    QTRY_VERIFY(probe->isFinished());
    QVERIFY(probe->error() != QNetworkReply::NoError);
    // Without the address's query (it carries the key), and with what to do about it.
    QString expected = probe->errorString();
    // Qt puts the address into its text for HTTP errors. Where the text has no address, as for a
    // refused connection, this replaces nothing.
    expected.replace(probe->url().toString(), probe->url().toString(QUrl::RemoveQuery));
    QFETCH(QString, advice);
    expected += QStringLiteral("\n\n") + advice;

    QPointer<QWidget> page = openLookupPage();
    QVERIFY(page);
    QTest::keyClicks(keyEdit(), key);
    m_rig->popups().press(PopupAnswerer::Right);
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    // The wait is long because in the silent row the popup appears only after the page's own
    // deadline has passed.
    QVERIFY(m_rig->popups().waitForAnswered(1, 30000));
    const PopupRecord shown = m_rig->popups().records().first();
    QCOMPARE(shown.header, QStringLiteral("ERROR"));
    QCOMPARE(shown.text, expected);
    // Does not depend on the expected text, so it would catch the key even if both texts contained
    // it.
    QVERIFY2(!shown.text.contains(key), qPrintable(shown.text));
    QCOMPARE(shown.rightButton, BackButton);
    QTRY_VERIFY(submitButton()->isEnabled());
    verifyPageIsIdle(page);
    verifyPreviousProductKept();
    QCOMPARE(m_rig->popups().records().size(), 1);

    // Once the service answers again, the same page looks the product up.
    QVERIFY(m_rig->restartService({}));
    // Nothing is typed again: the key must still be in the field from the failed try.
    QTest::mouseClick(submitButton(), Qt::LeftButton);
    QTRY_COMPARE(m_rig->window().currentPageName(), QStringLiteral("UpdateFirmwarePage"));
    QCOMPARE(Core::instance()->productInfo()->productName(), QStringLiteral("Alps"));
    // Still the one popup from the failure, so the second lookup raised none.
    QCOMPARE(m_rig->popups().records().size(), 1);
}

void TestProductLookup::submitNeedsAKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("tab and blanks") << "\t  \t" << false;
    QTest::newRow("a key") << "K" << true;
    QTest::newRow("a key between blanks") << "  K  " << true;
}

void TestProductLookup::submitNeedsAKey()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QPointer<QWidget> page = openLookupPage();
    QVERIFY(page);
    QVERIFY(!submitButton()->isEnabled());
    // Set directly and not typed, because a typed tab would move the focus instead of entering the
    // field.
    keyEdit()->setText(typed);
    QCOMPARE(submitButton()->isEnabled(), enabled);
    // Blanks are ignored when deciding whether there is a key, but what the owner entered is left
    // as it is.
    QCOMPARE(keyEdit()->text(), typed);

    if (enabled) {
        keyEdit()->clear();
        QVERIFY2(!submitButton()->isEnabled(), "clearing the key disables SUBMIT again");
        return;
    }
    // Enter in an empty field asks nothing.
    QTest::keyClick(keyEdit(), Qt::Key_Return);
    // Leaves time for a request to show up in the log, so that the count of 0 means something.
    QTest::qWait(100);
    QCOMPARE(getInfoRequests(m_rig->service()), 0);
    QCOMPARE(m_rig->window().currentPage(), page.data());
    // The indicator must exist, hidden, even before any lookup: this line dereferences it without
    // a null check.
    QVERIFY(!indicator()->isVisible());
    QVERIFY(m_rig->popups().records().isEmpty());
}

// Creates the QApplication that initTestCase() reaches through qApp, then runs the test slots.
QTEST_MAIN(TestProductLookup)
#include "tst_productlookup.moc"
