/*
 * Drives the connection page's version check inside a real main window, against a local service
 * whose version document each test sets first. The tests that expect an answer note the number of
 * info.xml requests so far, open the page and run the application's own event loop, whose exit
 * code tells a quit, a settled page and a timeout apart. Popups are answered while that loop runs,
 * and opened addresses land in a browser stub whose clock also times the button press and the
 * quit. Service and address handlers last for the whole run, while the window is rebuilt for each
 * row.
 */
#include "app/chooselanguagepage.h"
#include "app/mainwindow.h"
#include "app/popupdialog.h"
#include "core/core.h"
#include "core/highspeedconnectionrequiredpage.h"
#include "popupanswerer.h"
#include "servicelauncher.h"
#include "temphome.h"
#include "testcatalogue.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Popup texts are compared whole, markup included, so a change to the dialog's HTML must be
// repeated here. Only the offered version is a placeholder; 2.2.9 is written out, and the rows
// choose their versions around it.
const QString RequiredText = QStringLiteral(
    "<p align=\"center\"><img src=\":/images/attention.svg\" width=\"58\" height=\"50\"></p>"
    "<p align=\"center\">Your version of Cartavolta (2.2.9) is no longer supported.</p>"
    "<p align=\"center\">Please download version %1 to continue.</p>");
const QString AvailableText = QStringLiteral(
    "<p align=\"center\"><img src=\":/images/info.svg\" width=\"64\" height=\"64\"></p>"
    "<p align=\"center\">A new version of Cartavolta (%1) is available. We encourage you to download it.</p>"
    "<p align=\"center\">You can continue with your current version (2.2.9) for now.</p>");
// Expected on the right button of both kinds of popup, which is why the rows name only the left
// one.
const QString Download = QStringLiteral("DOWNLOAD ≻");

// The body goes in unescaped, so a row can pass broken markup on purpose and has to write its own
// entities, such as &lt;, where it wants text.
QByteArray document(const QString& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cartavolta>" + body.toUtf8() + "</cartavolta>\n";
}

// Exit codes of the application loop besides the wizard's own quit (0).
constexpr int Settled = 100;
constexpr int TimedOut = 101;

// GoesOn means the page became usable and nothing was opened. QuitsAtOnce means a quit within 300
// ms of the button press with nothing opened. OpensAndQuits means one address was opened and the
// quit came at least 450 ms later.
enum class Outcome { GoesOn, QuitsAtOnce, OpensAndQuits };

}
// Lets Outcome be a test data column. The macro specialises a Qt template, so it has to stand
// outside the namespace.
Q_DECLARE_METATYPE(Outcome)

// Stands in for the desktop's browser: records what the wizard asks it to open.
class BrowserStub : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;
    // Stays -1 until an address is opened; a later one overwrites it, so it holds the time of the
    // last.
    qint64 openedAt = -1;
    // The one time base of a row: press, opening and quit are all read from it, so their
    // differences are meaningful.
    QElapsedTimer clock;

public slots:
    // QDesktopServices calls this by its name, so it has to remain a slot with this name and a
    // single QUrl argument.
    void openUrl(const QUrl& url)
    {
        opened << url;
        openedAt = clock.elapsed();
    }
};

// Notices every time a widget is disabled, however briefly.
class DisableWatcher : public QObject
{
public:
    // The watched widget becomes the parent and deletes the watcher, so callers create it with new
    // and never delete it.
    explicit DisableWatcher(QWidget* widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    // Latches: once set it stays true, even after the widget is enabled again.
    bool sawDisabled = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value. The cast holds because the filter is installed on a widget only.
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            sawDisabled = true;
        // False passes the event on, so watching doesn't alter the widget's behaviour.
        return false;
    }
};

// The version check of the connection page, in a real main window, against the stand-in service.
class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void decision_data();
    void decision();
    void secondVisitMakesNoRequest();
    void failedCheckLetsTheOwnerGoOn_data();
    void failedCheckLetsTheOwnerGoOn();

private:
    // Shows a main window with the connection page on it; the check starts once the loop runs.
    void openPage();
    // Runs the application's own event loop, the only one QCoreApplication::quit() ends, until the
    // wizard quits (0), `settled` holds (Settled) or the time is up (TimedOut).
    int runApplication(const std::function<bool()>& settled, int timeoutMs);
    int versionRequests() const;
    QString sitePage(const QString& path) const;

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestCatalogue> m_catalogue;
    std::unique_ptr<ServiceLauncher> m_service;
    BrowserStub m_browser;
    std::unique_ptr<MainWindow> m_window;
    // Turns null by itself when the page is deleted, which the tests use to see whether a page is
    // still there.
    QPointer<HighSpeedConnectionRequiredPage> m_page;
    QPointer<QPushButton> m_next;
    // Milliseconds on the browser stub's clock, or -1 as long as no loop of this row ended with
    // code 0.
    qint64 m_quitAt = -1;
};

void TestVersionCheck::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    m_catalogue = std::make_unique<TestCatalogue>();
    // The service is given the catalogue's path, so the catalogue has to exist first and outlive
    // it.
    m_service = std::make_unique<ServiceLauncher>(m_catalogue->path());
    QVERIFY2(m_service->start(), qPrintable(m_service->logLines().join('\n')));
    m_service->pointWizardHere();
    // Whatever the page opens lands here, never in a real browser.
    for (const char* scheme : { "http", "https", "file" })
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_browser, "openUrl");
}

void TestVersionCheck::cleanupTestCase()
{
    // The handlers refer to m_browser, a member of this object, so they are removed before it goes
    // away.
    for (const char* scheme : { "http", "https", "file" })
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    m_service->stop();
}

void TestVersionCheck::init()
{
    m_browser.opened.clear();
    m_browser.openedAt = -1;
    // Restarted for each row, so times from different rows can't be compared.
    m_browser.clock.start();
    m_quitAt = -1;
}

void TestVersionCheck::cleanup()
{
    // Deleting the window takes the page and its button along, which clears m_page and m_next
    // before the next row.
    m_window.reset();
    // failedCheckLetsTheOwnerGoOn() points the wizard elsewhere; this undoes it even when that
    // test stopped at a failed check.
    m_service->pointWizardHere();
}

void TestVersionCheck::openPage()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // The window puts up its first page from the loop; the connection page must come after it.
    QVERIFY(QTest::qWaitFor([this] { return m_window->findChild<ChooseLanguagePage*>() != nullptr; }));
    Core::instance()->setCurrentPage(PageId::HighSpeedConnectionRequiredPage);
    // Looked up without running the loop in between, so the page must exist as soon as
    // setCurrentPage() returns, and the check has not yet had a chance to start.
    m_page = m_window->findChild<HighSpeedConnectionRequiredPage*>();
    QVERIFY(m_page);
    m_next = m_page->findChild<QPushButton*>(QStringLiteral("NextButton"));
    QVERIFY(m_next);
}

int TestVersionCheck::runApplication(const std::function<bool()>& settled, int timeoutMs)
{
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        // An empty function means that no settled state is expected: calling it would throw, so it
        // is tested first, and only a quit or the deadline can then end the loop.
        if (settled && settled())
            QCoreApplication::exit(Settled);
    });
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [] { QCoreApplication::exit(TimedOut); });
    deadline.start(timeoutMs);
    const int code = QCoreApplication::exec();
    // Only a quit by the wizard is timed; the other two codes leave m_quitAt at -1.
    if (code == 0)
        m_quitAt = m_browser.clock.elapsed();
    return code;
}

int TestVersionCheck::versionRequests() const
{
    // The log covers the service's whole run, so this is a running total and callers compare it
    // with an earlier value. Requests to the separate slow service are not in it.
    return int(m_service->logLines().filter(QStringLiteral("info.xml")).size());
}

QString TestVersionCheck::sitePage(const QString& path) const
{
    QString site = qEnvironmentVariable("CARTAVOLTA_SITE_URL");
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + path;
}

void TestVersionCheck::decision_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("header");  // empty: no popup
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("leftButton");
    QTest::addColumn<int>("answer");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("opened");  // "{site}" stands for the vendor's site

    // Joined without a slash, so the root address has to end with one.
    const QString dl = m_service->rootUrl().toString() + QStringLiteral("downloads/Cartavolta-Setup.exe");
    const QString windows = QStringLiteral("<url_windows>%1</url_windows>").arg(dl);
    const int left = PopupAnswerer::Left;
    const int right = PopupAnswerer::Right;

    // Both elements are newer than 2.2.9 here; the minimum decides, and only the required popup
    // may appear. The download address is present, yet EXIT must not open it.
    QTest::newRow("required, current named, EXIT quits")
        << document("<minimum>2.3</minimum><current>2.3.1</current>" + windows) << "Update Required"
        << RequiredText.arg("2.3.1") << "EXIT" << left << Outcome::QuitsAtOnce << "";
    // Without a current element there is no version to name, so "the latest" takes its place in
    // the text.
    QTest::newRow("required, the latest, DOWNLOAD")
        << document("<minimum>2.3</minimum>" + windows) << "Update Required" << RequiredText.arg("the latest")
        << "EXIT" << right << Outcome::OpensAndQuits << dl;
    // A fourth segment makes the version higher even though it is zero, so this minimum is not met
    // by 2.2.9.
    QTest::newRow("2.2.9.0 is above 2.2.9")
        << document("<minimum>2.2.9.0</minimum>") << "Update Required" << RequiredText.arg("the latest") << "EXIT"
        << left << Outcome::QuitsAtOnce << "";
    // The undefined entity ends the parsing. What came before it still counts, and the 1.0 behind
    // it must not replace the minimum of 2.3.
    QTest::newRow("required from a broken document")
        << document("<current>2.4</current><minimum>2.3</minimum>&broken;<minimum>1.0</minimum>")
        << "Update Required" << RequiredText.arg("2.4") << "EXIT" << left << Outcome::QuitsAtOnce << "";
    // Compared as text, 2.2.10 would sort before 2.2.9 because 1 comes before 9; as numbers, 10 is
    // above 9.
    QTest::newRow("available, numeric comparison, LATER")
        << document("<current>2.2.10</current>" + windows) << "Update Available" << AvailableText.arg("2.2.10")
        << "LATER" << left << Outcome::GoesOn << "";
    // Surrounding blanks and line breaks go, but the suffix -rc1 stays in the shown text although
    // it is no number.
    QTest::newRow("available, text as received")
        << document("<current>\n  2.3.0-rc1  </current>") << "Update Available" << AvailableText.arg("2.3.0-rc1")
        << "LATER" << left << Outcome::GoesOn << "";
    // The XML reader turns &lt; into a real angle bracket, so the text has to be escaped again
    // before it enters the popup's HTML. The quotes then come out as &quot; too.
    QTest::newRow("available, markup in the text shown as text")
        << document("<current>2.3 &lt;a href=\"file:///etc\"&gt;here&lt;/a&gt;</current>") << "Update Available"
        << AvailableText.arg("2.3 &lt;a href=&quot;file:///etc&quot;&gt;here&lt;/a&gt;") << "LATER" << left
        << Outcome::GoesOn << "";
    QTest::newRow("available, no download address: the site's page")
        << document("<current>2.3</current>") << "Update Available" << AvailableText.arg("2.3") << "LATER" << right
        << Outcome::OpensAndQuits << "{site}/cartavolta";
    // The stub handles the file scheme as well, so opening this address by mistake would be
    // recorded and fail the comparison.
    QTest::newRow("download address not a web page: the site's page")
        << document("<current>2.3</current><url_windows>file:///etc/passwd</url_windows>") << "Update Available"
        << AvailableText.arg("2.3") << "LATER" << right << Outcome::OpensAndQuits << "{site}/cartavolta";
    QTest::newRow("equal versions") << document("<minimum>2.2.9</minimum><current>2.2.9</current>") << ""
                                    << "" << "" << 0 << Outcome::GoesOn << "";
    QTest::newRow("older versions") << document("<minimum>2.0</minimum><current>2.2.8</current>") << ""
                                    << "" << "" << 0 << Outcome::GoesOn << "";
    // Neither text starts with a number, so neither can be compared, and the page treats them as
    // no news.
    QTest::newRow("texts without a leading digit")
        << document("<minimum>v3.0</minimum><current>latest</current>") << "" << "" << "" << 0 << Outcome::GoesOn
        << "";
    QTest::newRow("not XML") << QByteArray("Error: no such document") << "" << "" << "" << 0 << Outcome::GoesOn
                             << "";
}

void TestVersionCheck::decision()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, header);
    QFETCH(QString, text);
    QFETCH(QString, leftButton);
    QFETCH(int, answer);
    QFETCH(Outcome, outcome);
    QFETCH(QString, opened);
    opened.replace(QLatin1String("{site}"), sitePage(QString()));

    m_catalogue->setVersionDocument(xml);
    // Taken before the page opens, because earlier rows have already added to the total.
    const int requestsBefore = versionRequests();
    openPage();

    PopupAnswerer answerer;
    qint64 pressedAt = -1;
    if (!header.isEmpty()) {
        // A handler of its own instead of press(), so that the time is noted just before the click
        // that may lead to the quit.
        answerer.handle([&](PopupDialog* dialog) {
            const char* name = answer == PopupAnswerer::Left ? "LeftPopupButton" : "RightPopupButton";
            pressedAt = m_browser.clock.elapsed();
            dialog->findChild<QPushButton*>(QLatin1String(name))->click();
        });
    }
    const int popups = header.isEmpty() ? 0 : 1;
    // An enabled button alone proves nothing, since it may be enabled before the check begins. The
    // request must have been logged and the expected popup answered as well.
    const auto settled = [&] {
        return m_next->isEnabled() && versionRequests() > requestsBefore && answerer.records().size() == popups;
    };
    // Rows that expect a quit pass no settled function; otherwise a usable page could end the loop
    // before the quit arrives.
    const int code = runApplication(outcome == Outcome::GoesOn ? settled : std::function<bool()>(), 10000);

    QCOMPARE(versionRequests(), requestsBefore + 1);
    QCOMPARE(answerer.records().size(), popups);
    if (popups) {
        const PopupRecord& popup = answerer.records().first();
        // The dialog shows its header in capitals, while the rows give it in mixed case.
        QCOMPARE(popup.header, header.toUpper());
        QCOMPARE(popup.text, text);
        QCOMPARE(popup.leftButton, leftButton);
        QCOMPARE(popup.rightButton, Download);
    }
    QVERIFY(m_page);

    switch (outcome) {
    case Outcome::GoesOn:
        QCOMPARE(code, Settled);
        QVERIFY(m_browser.opened.isEmpty());
        QVERIFY(m_next->isEnabled());
        break;
    case Outcome::QuitsAtOnce:
        QCOMPARE(code, 0);
        QVERIFY(m_browser.opened.isEmpty());
        // Ensures that EXIT skips the half second the page waits after opening an address.
        QVERIFY2(m_quitAt - pressedAt < 300, qPrintable(QStringLiteral("quit %1 ms after EXIT").arg(m_quitAt - pressedAt)));
        break;
    case Outcome::OpensAndQuits:
        QCOMPARE(code, 0);
        // Comparing whole lists also rules out a second opening.
        QCOMPARE(m_browser.opened, QList<QUrl>({ QUrl(opened) }));
        // The browser gets its half second; the owner cannot go on meanwhile.
        QVERIFY2(m_quitAt - m_browser.openedAt >= 450,
                 qPrintable(QStringLiteral("quit %1 ms after opening").arg(m_quitAt - m_browser.openedAt)));
        QVERIFY(!m_next->isEnabled());
        break;
    }
}

void TestVersionCheck::secondVisitMakesNoRequest()
{
    m_catalogue->setVersionDocument(document("<minimum>2.2.9</minimum><current>2.2.9</current>"));
    const int requestsBefore = versionRequests();
    openPage();
    const int code = runApplication([&] { return m_next->isEnabled() && versionRequests() > requestsBefore; }, 10000);
    QCOMPARE(code, Settled);

    // NEXT leaves the page.
    QPointer<HighSpeedConnectionRequiredPage> first = m_page;
    QTest::mouseClick(m_next, Qt::LeftButton);
    QVERIFY(first.isNull());

    // A newer version now: a second check would ask, so any popup or request is a fault.
    m_catalogue->setVersionDocument(document("<current>2.3</current>"));
    Core::instance()->setCurrentPage(PageId::HighSpeedConnectionRequiredPage);
    m_page = m_window->findChild<HighSpeedConnectionRequiredPage*>();
    QVERIFY(m_page);
    QPushButton* next = m_page->findChild<QPushButton*>(QStringLiteral("NextButton"));
    // Checked before any event is processed: on a second visit the button must be usable from the
    // start.
    QVERIFY(next->isEnabled());
    PopupAnswerer answerer;
    answerer.press(PopupAnswerer::Left);  // answers a wrongly shown popup, so the fault fails instead of hanging
    // The check starts from the event loop, so the loop gets a second in which a wrong request or
    // popup could show up.
    QTest::qWait(1000);
    QVERIFY(answerer.records().isEmpty());
    QCOMPARE(versionRequests(), requestsBefore + 1);
    QVERIFY(next->isEnabled());
}

void TestVersionCheck::failedCheckLetsTheOwnerGoOn_data()
{
    QTest::addColumn<bool>("slowService");
    QTest::newRow("service down") << false;
    QTest::newRow("service answers after 6 s") << true;
}

void TestVersionCheck::failedCheckLetsTheOwnerGoOn()
{
    QFETCH(bool, slowService);
    // An answer that did arrive would force an update: only a failed check stays silent.
    m_catalogue->setVersionDocument(document("<minimum>9.0</minimum><current>9.0</current>"));

    // Declared outside the branch so that the slow service keeps running while the loop waits for
    // it.
    std::unique_ptr<ServiceLauncher> slow;
    if (slowService) {
        slow = std::make_unique<ServiceLauncher>(m_catalogue->path());
        // Holds the answer back for 6000 ms, one second past the page's 5 s deadline, so the
        // deadline must strike first.
        slow->setExtraArguments({ QStringLiteral("--delay"), QStringLiteral("/api/v2/info.xml=6000") });
        QVERIFY2(slow->start(), qPrintable(slow->logLines().join('\n')));
        slow->pointWizardHere();
    } else {
        // A loopback port nobody listens on.
        QTcpServer probe;
        // Listening without a port number lets the system choose a free one; closing the server
        // then leaves that port refusing connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        qputenv("CARTAVOLTA_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1/api/v2/").arg(port).toUtf8());
    }

    openPage();
    PopupAnswerer answerer;
    answerer.press(PopupAnswerer::Left);  // would leave the page usable if a popup came anyway
    // Installed before the loop runs, so the moment the check disables the button can't be missed.
    // The button owns it.
    auto* watcher = new DisableWatcher(m_next);
    QElapsedTimer clock;
    clock.start();
    // The button is enabled before and after the check; only having seen it disabled in between
    // proves that a check took place.
    const int code = runApplication([&] { return watcher->sawDisabled && m_next->isEnabled(); }, 15000);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(code, Settled);
    QVERIFY(answerer.records().isEmpty());
    QVERIFY(m_browser.opened.isEmpty());
    if (slowService) {
        // Below 4500 ms the check gave up too early; from 6000 ms on it could have waited for the
        // answer itself. The half second of slack below 5 s allows for timer inaccuracy.
        QVERIFY2(elapsed >= 4500 && elapsed < 6000,
                 qPrintable(QStringLiteral("the check ended after %1 ms, not at its 5 s deadline").arg(elapsed)));
        slow->stop();
    }
}

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
