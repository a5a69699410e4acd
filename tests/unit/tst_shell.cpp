/*
 * Exercises the main window, its page stack, its overlay and its dialogs with Qt Test, mostly by
 * sending real clicks, events or signals and reading back object names, texts, geometry or pixels.
 * Checks that need the window have it in m_window, where container(), currentPage() and
 * shownLogo() look it up, and cleanup() deletes it after each data row. Popup::run blocks until
 * its dialog ends, so a handler is registered with a PopupAnswerer beforehand, stores what it sees
 * in locals, and the verdict comes after the call returns. Functions ending in _data supply the
 * rows for the check of the same name. The last check runs the built program as a child process
 * instead.
 */
#include "childprocess.h"
#include "ui/linebreaks.h"
#include "app/mainwindow.h"
#include "app/needhelpdialog.h"
#include "ui/popup.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/runproperties.h"
#include "core/core.h"
#include "flowwindow.h"
#include "popupanswerer.h"
#include "temphome.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

// The window, its page switching and overlay, and the dialogs, as a user meets them.
class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void firstPageComesAfterTheWindowIsShown();
    void switchingDestroysTheOldPageAtOnce();
    void nullPageShowsThePlaceholder();
    void overlayStaysWhileAnyDialogExists();
    void needHelpWithoutContentShowsNothing();
    void headerFitsTheDialog_data();
    void headerFitsTheDialog();
    void onlyErrorHeadersAreRed_data();
    void onlyErrorHeadersAreRed();
    void popupResult_data();
    void popupResult();
    void escapeNeverClosesAPopup();
    void singleButtonPopup();
    void dialogFrameGoesAllRound_data();
    void dialogFrameGoesAllRound();
    void textIsShownAsGiven_data();
    void textIsShownAsGiven();
    void popupIsCentredOverTheWindow();
    void popupGrowsToShowItsText_data();
    void popupGrowsToShowItsText();
    void longRunsGetBreakOpportunities_data();
    void longRunsGetBreakOpportunities();
    void windowDragging_data();
    void windowDragging();
    void helpDialogDragging_data();
    void helpDialogDragging();
    void logoPreviewOnHover();
    void logoForLanguageCode_data();
    void logoForLanguageCode();
    void languageChoiceLeadsOn_data();
    void languageChoiceLeadsOn();
    void toolkitOptionsAreIgnored_data();
    void toolkitOptionsAreIgnored();

private:
    // Call it at most once per row: it overwrites m_window, and cleanup() deletes only the window
    // stored last.
    MainWindow* showWindow();
    QStackedWidget* container() const;
    // Needs a window in m_window, since neither this nor container() tests for null.
    QWidget* currentPage() const { return container()->currentWidget(); }
    static QImage logoOf(const QString& file);
    QImage shownLogo() const;

    // Owned here, without a parent. It is null between rows and in checks that build only a
    // dialog.
    MainWindow* m_window = nullptr;
};

// Runs once before the first check, so every window and dialog below is created under the same
// application look.
void TestShell::initTestCase()
{
    setUpApplicationLook(*qApp);
}

// Qt Test calls this after every row, also when a failed comparison has left the check early, so
// no check deletes the window itself.
void TestShell::cleanup()
{
    delete m_window;
    // Without the reset, a following row that makes no window would delete the same pointer a
    // second time.
    m_window = nullptr;
}

MainWindow* TestShell::showWindow()
{
    m_window = new MainWindow;
    m_window->show();
    // A window that is not exposed in time only gives a warning; the check goes on and fails, if
    // at all, on its own comparisons.
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    return m_window;
}

QStackedWidget* TestShell::container() const
{
    // Looks the stack up by object name on each call, so renaming the widget makes this return
    // null and breaks every check that asks for the current page.
    return m_window->findChild<QStackedWidget*>(QStringLiteral("ContainerWidget"));
}

QImage TestShell::logoOf(const QString& file)
{
    // Renders the file at a fixed 293 by 108, because QImage equality compares size as well as
    // pixels: the label's picture matches only if it was rendered at the same size.
    return QIcon(file).pixmap(QSize(293, 108), QIcon::Normal, QIcon::Off).toImage();
}

QImage TestShell::shownLogo() const
{
    return m_window->findChild<QLabel*>(QStringLiteral("Logo"))->pixmap().toImage();
}

void TestShell::firstPageComesAfterTheWindowIsShown()
{
    m_window = new MainWindow;
    // The constructor alone already leaves one page in the stack, the placeholder, before the
    // event loop has run.
    QCOMPARE(container()->count(), 1);
    QCOMPARE(currentPage()->objectName(), QStringLiteral("PlaceholderPage"));
    QCoreApplication::processEvents(); // the queued request runs, but the window was not shown yet
    m_window->show();
    // The language page arrives through the event loop some time after show(), so this polls
    // instead of comparing once.
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    // Still one entry: the placeholder was taken out of the stack, not left underneath the new
    // page.
    QCOMPARE(container()->count(), 1);
}

void TestShell::switchingDestroysTheOldPageAtOnce()
{
    showWindow();
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    // A QPointer turns null when its object is destroyed, which is how the check sees the deletion
    // without touching freed memory.
    QPointer<QWidget> first = currentPage();

    auto* page = new QWidget;
    int ticks = 0;
    auto* timer = new QTimer(page);
    // The lambda has no context object, so only the timer's own life ends the connection. The
    // timer is a child of the page and must die with it; a page kept alive would go on counting.
    connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer->start(1);
    // No events are processed between this signal and the next line, so a page released with
    // deleteLater() would still exist there and fail the check.
    emit Core::instance()->currentPageChanged(page);
    QVERIFY2(first.isNull(), "the replaced page is destroyed before the switch returns");
    QCOMPARE(currentPage(), page);

    QPointer<QWidget> second = page;
    emit Core::instance()->currentPageChanged(new QWidget);
    QVERIFY(second.isNull());
    // How often the timer has fired so far does not matter, and it may be zero. What counts is
    // that a 1 ms timer adds nothing during the 20 ms wait.
    const int before = ticks;
    QTest::qWait(20);
    QCOMPARE(ticks, before);
    QCOMPARE(container()->count(), 1);
}

void TestShell::nullPageShowsThePlaceholder()
{
    showWindow();
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    // A null page is a valid request and means the placeholder, not an empty stack.
    emit Core::instance()->currentPageChanged(nullptr);
    QPointer<QWidget> placeholder = currentPage();
    QCOMPARE(placeholder->objectName(), QStringLiteral("PlaceholderPage"));

    auto* page = new QWidget;
    emit Core::instance()->currentPageChanged(page);
    // Unlike ordinary pages, the placeholder must survive being replaced. The count below shows
    // that it is nevertheless out of the stack while another page is up.
    QVERIFY2(!placeholder.isNull(), "the placeholder lives as long as the window");
    QCOMPARE(currentPage(), page);
    QCOMPARE(container()->count(), 1);
    emit Core::instance()->currentPageChanged(nullptr);
    // Compares pointers, so a newly made placeholder with the same name would not pass.
    QCOMPARE(currentPage(), placeholder.data());
}

void TestShell::overlayStaysWhileAnyDialogExists()
{
    showWindow();
    QWidget* overlay = m_window->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    overlay = nullptr;
    // The overlay is a direct child of the window and is found by its class name through the
    // meta-object, which needs no header for the class.
    for (QObject* child : m_window->children()) {
        if (child->inherits("OverlayWidget"))
            overlay = static_cast<QWidget*>(child);
    }
    QVERIFY(overlay);
    QVERIFY(!overlay->isVisible());

    bool overlayWithHelp = false, overlayAfterHelp = false, helpShown = false;
    PopupAnswerer answerer;
    // Order of events: the popup opens, this handler starts a 50 ms timer and clicks for help, and
    // the help dialog then runs its own event loop. The timer fires inside that loop, records the
    // overlay and closes the help. Another 20 ms later the second timer records the overlay again
    // and presses the right button, which makes Popup::run return 1.
    answerer.handle([&](PopupDialog* popup) {
        // Close the help dialog from inside its own modal run, then answer the popup.
        QTimer::singleShot(50, [&, popup] {
            // The cast gives null if the active modal widget is something other than the help
            // dialog. In that case helpShown stays false and the popup is still answered, so the
            // check fails instead of hanging.
            auto* help = qobject_cast<NeedHelpDialog*>(QApplication::activeModalWidget());
            helpShown = help != nullptr;
            overlayWithHelp = overlay->isVisible();
            if (help)
                help->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
            // The delay lets the help dialog's modal run unwind before the overlay is read. The
            // popup pointer is captured by value because the handler's parameter may be gone by
            // then, while the flags belong to the check, which is still waiting in Popup::run.
            QTimer::singleShot(20, [&, popup] {
                overlayAfterHelp = overlay->isVisible();
                popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
            });
        });
        // Must come after the timer is started: the click does not return until the help dialog
        // has closed.
        popup->findChild<QPushButton*>(QStringLiteral("NeedHelpButton"))->click();
    });
    Popup::Options options;
    // Passed as a function, so the label is created only when the help content is asked for.
    options.helpContent = [] { return new QLabel(QStringLiteral("help")); };
    QCOMPARE(Popup::run(QStringLiteral("Question"), QStringLiteral("Text"), QStringLiteral("No"),
                        QStringLiteral("Yes"), options),
             1);
    QVERIFY(helpShown);
    QVERIFY(overlayWithHelp);
    QVERIFY2(overlayAfterHelp, "closing the inner dialog keeps the overlay for the outer one");
    QVERIFY2(!overlay->isVisible(), "the overlay goes with the last dialog");
    QVERIFY(answerer.records().first().needHelpShown);
}

void TestShell::needHelpWithoutContentShowsNothing()
{
    showWindow();
    int shows = 0;
    QObject* overlay = nullptr;
    for (QObject* child : m_window->children())
        if (child->inherits("OverlayWidget"))
            overlay = child;
    QVERIFY(overlay);
    // Counts Show events rather than testing visibility afterwards, so an overlay that appears and
    // disappears again within the call is caught too. Returning false lets each event go on to the
    // overlay.
    struct ShowCounter : QObject
    {
        int* count;
        explicit ShowCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter(&shows);
    overlay->installEventFilter(&counter);
    // Without a content widget the call must return by itself; a dialog opened here would have
    // nobody to close it.
    NeedHelpDialog::showHelp(nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(shows, 0);
}

void TestShell::headerFitsTheDialog_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("short header keeps 18 px") << "Information" << false;
    QTest::newRow("long header shrinks")
        << "Additional GPS data for your device: Norvanta points of interest and trails" << true;
}

void TestShell::headerFitsTheDialog()
{
    QFETCH(QString, header);
    QFETCH(bool, shrunk);
    PopupDialog dialog;
    dialog.setHeader(header);
    QLabel* label = dialog.findChild<QLabel*>(QStringLiteral("PopupHeaderLabel"));
    QCOMPARE(label->text(), header.toUpper());
    // The dialog is never shown, so the style has to be applied by hand; otherwise the font read
    // next could still be the unstyled one.
    label->ensurePolished();
    const int size = label->font().pixelSize();
    if (!shrunk) {
        QCOMPARE(size, 18);
        return;
    }
    QVERIFY2(size < 18, qPrintable(QString::number(size)));
    // pixelSize() is -1 for a font whose size was set in points, which would pass the test for
    // less than 18.
    QVERIFY(size > 0);
    // Measures the upper-cased text the label really shows, which is wider than the header as
    // given. Up to 316 px is accepted.
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= 312 + 4, "the shrunk header fits the width");
}

void TestShell::onlyErrorHeadersAreRed_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("red");
    QTest::newRow("Error") << "Error" << true;
    QTest::newRow("Update Required") << "Update Required" << false;
    // Both "Error" and "ERROR" are displayed as the same upper-case text, so the colour has to be
    // decided from the header as passed in, before it is converted.
    QTest::newRow("upper-case ERROR is a different text") << "ERROR" << false;
}

void TestShell::onlyErrorHeadersAreRed()
{
    QFETCH(QString, header);
    QFETCH(bool, red);
    PopupDialog dialog;
    dialog.setHeader(header);
    QLabel* label = dialog.findChild<QLabel*>(QStringLiteral("PopupHeaderLabel"));
    const QColor colour = label->palette().color(label->foregroundRole());
    // Compares a yes or no with the row's flag, so a header that is not red may have any other
    // colour.
    QCOMPARE(colour == QColor(0xDC, 0x26, 0x2D), red);
}

void TestShell::popupResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("right button") << "right" << 1;
    QTest::newRow("left button") << "left" << 0;
    // Closing the dialog gives the same 0 as the left button, so callers cannot tell the two apart
    // and should put the harmless choice on the left.
    QTest::newRow("closed otherwise") << "close" << 0;
}

void TestShell::popupResult()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    showWindow();
    PopupAnswerer answerer;
    if (how == QLatin1String("right"))
        answerer.press(PopupAnswerer::Right);
    else if (how == QLatin1String("left"))
        answerer.press(PopupAnswerer::Left);
    else
        answerer.handle([](PopupDialog* d) { d->close(); });
    QCOMPARE(Popup::run(QStringLiteral("Question"), QStringLiteral("Go on?"), QStringLiteral("No"),
                        QStringLiteral("Yes")),
             result);
    // value(0) gives an empty record if no popup was answered, so the comparisons below fail
    // instead of reading past the end.
    const PopupRecord record = answerer.records().value(0);
    // The header and both button labels are upper-cased for display, while the text stays exactly
    // as passed.
    QCOMPARE(record.header, QStringLiteral("QUESTION"));
    QCOMPARE(record.text, QStringLiteral("Go on?"));
    QCOMPARE(record.leftButton, QStringLiteral("NO"));
    QCOMPARE(record.rightButton, QStringLiteral("YES"));
}

void TestShell::escapeNeverClosesAPopup()
{
    showWindow();
    bool stillOpen = false;
    PopupAnswerer answerer;
    // QDialog rejects itself on Escape by default. Events are processed after the key so that a
    // close would have taken effect before visibility is read, and the result of 1 confirms that
    // the click, not the key, ended the popup.
    answerer.handle([&](PopupDialog* d) {
        QTest::keyClick(d, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpen = d->isVisible();
        d->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    QCOMPARE(Popup::run(QStringLiteral("Question"), QStringLiteral("Text"), QStringLiteral("No"),
                        QStringLiteral("Yes")),
             1);
    QVERIFY(stillOpen);
}

void TestShell::singleButtonPopup()
{
    showWindow();
    PopupAnswerer answerer;
    int rightWidth = 0, dialogWidth = 0;
    // The widths are taken while the popup is open, because after showError() returns there is no
    // dialog left to measure.
    answerer.handle([&](PopupDialog* d) {
        auto* right = d->findChild<QPushButton*>(QStringLiteral("RightPopupButton"));
        rightWidth = right->width();
        dialogWidth = d->width();
        right->click();
    });
    Popup::showError(QStringLiteral("Something failed."));
    const PopupRecord record = answerer.records().value(0);
    QCOMPARE(record.header, QStringLiteral("ERROR"));
    // An empty left label is what makes this a popup with one button; the right button then takes
    // the whole row.
    QCOMPARE(record.leftButton, QString());
    QCOMPARE(record.rightButton, QStringLiteral("\u227A BACK"));
    QCOMPARE(record.text, QStringLiteral("Something failed."));
    // The 2 px are the frame, one on each side: a dialog 336 wide needs a button of at least 334.
    QVERIFY2(rightWidth >= dialogWidth - 2, "the only button spans the bottom row");
}

void TestShell::dialogFrameGoesAllRound_data()
{
    QTest::addColumn<QString>("left");
    QTest::newRow("two buttons") << "SKIP";
    QTest::newRow("one button") << "";
}

// The frame runs round the whole popup, past its text and its buttons: not a sliver of it
// showing only where the contents leave a gap.
void TestShell::dialogFrameGoesAllRound()
{
    QFETCH(QString, left);
    showWindow();
    PopupAnswerer answerer;
    QImage shot;
    // The picture is taken inside the handler while the popup is laid out, and done(0) then ends
    // it without involving either button, which suits both rows.
    answerer.handle([&](PopupDialog* d) {
        shot = d->grab().toImage();
        d->done(0);
    });
    Popup::run(QStringLiteral("Transfer to GPS"), QStringLiteral("Would you like to transfer your map now?"), left,
               QStringLiteral("YES"));
    QVERIFY(!shot.isNull());
    const QColor frame(0x45, 0x8C, 0xE4);
    // The grabbed image is in device pixels, the loops below count logical ones. At a ratio of 2
    // an image 672 wide gives 336 columns, and at(335, y) reads device column 670.
    const int width = int(shot.width() / shot.devicePixelRatio());
    const int height = int(shot.height() / shot.devicePixelRatio());
    auto at = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()); };
    // Tests every row and column instead of a few samples, since a label or button could cover the
    // frame over just part of an edge.
    for (int y = 0; y < height; ++y) {
        QVERIFY2(at(0, y) == frame, qPrintable(QStringLiteral("left edge, row %1: %2").arg(y).arg(at(0, y).name())));
        QVERIFY2(at(width - 1, y) == frame, qPrintable(QStringLiteral("right edge, row %1: %2").arg(y).arg(at(width - 1, y).name())));
    }
    for (int x = 0; x < width; ++x) {
        QVERIFY2(at(x, 0) == frame, qPrintable(QStringLiteral("top edge, column %1").arg(x)));
        QVERIFY2(at(x, height - 1) == frame, qPrintable(QStringLiteral("bottom edge, column %1").arg(x)));
    }
}

void TestShell::textIsShownAsGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup with its line feeds inside tags and between items")
        << "See <a\nhref=\"https://example.com/\">this</a>:\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>";
    QTest::newRow("rich text that breaks its lines with markup") << "The download of <b>Data</b> failed.<br/>Try again?";
    QTest::newRow("plain text keeps its line feeds") << "One\nTwo";
}

// The popup puts nothing into a text: a line feed turned into a break inside a tag broke the
// vendor's links and showed their addresses as text.
void TestShell::textIsShownAsGiven()
{
    QFETCH(QString, text);
    PopupDialog dialog;
    dialog.setText(text);
    // QLabel::text() returns the source string, not the rendered text, so tags and line feeds are
    // compared character by character.
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("TextLabel"))->text(), text);
}

void TestShell::popupIsCentredOverTheWindow()
{
    showWindow();
    // Moves the window first, so the offset is measured against its present place and not where it
    // first appeared.
    m_window->move(200, 150);
    QPoint offset;
    PopupAnswerer answerer;
    answerer.handle([&](PopupDialog* d) {
        offset = d->geometry().center() - m_window->geometry().center();
        d->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    Popup::run(QStringLiteral("Header"), QStringLiteral("Text"), QString(), QStringLiteral("OK"));
    // Centres are whole pixels, so an even and an odd width can differ by one even when the popup
    // is placed exactly.
    QVERIFY2(qAbs(offset.x()) <= 1, qPrintable(QString::number(offset.x())));
    // The dialog may grow to fit its text after it was placed; its top edge never goes above the centre line.
    QVERIFY(offset.y() >= -1);
}

void TestShell::popupGrowsToShowItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("grows");
    QTest::newRow("a short text keeps the start size") << "Something failed." << false << false;
    QTest::newRow("a long question above its warning")
        << "Would you like to install the map on your PC without having to insert the preprogrammed card every "
           "time? It stays on the PC, so BaseCamp shows it whenever you start it, with or without the card."
        << true << true;
    // The folder name has no spaces, so ordinary word wrapping cannot keep it within the popup.
    QTest::newRow("a folder with a name longer than the popup is wide")
        << "Not enough free space on main drive for download and installation.<br/>Map folder: "
           "<b>/home/marie/NorvantaCartographieSauvegardesDeMesRandonneesEnHauteMontagne2025/Garmin/Maps</b>"
        << false << true;
}

// Popups used to stay at the form's 336 × 274 whatever their text, and cut it off: the question
// under a warning went missing, a folder ran past the right edge. Now every line shows, at the
// form's width, and the grown popup is still centred over the window.
void TestShell::popupGrowsToShowItsText()
{
    QFETCH(QString, text);
    QFETCH(bool, warning);
    QFETCH(bool, grows);
    showWindow();
    m_window->move(200, 150);
    QSize size;
    QPoint offset;
    QStringList clipped;
    PopupAnswerer answerer;
    answerer.handle([&](PopupDialog* d) {
        size = d->size();
        offset = d->geometry().center() - m_window->geometry().center();
        for (const char* name : { "TextLabel", "InfoLabel" }) {
            auto* label = d->findChild<QLabel*>(QLatin1String(name));
            // A label that is not in use is hidden, and its size says nothing about clipped text.
            if (!label->isVisible())
                continue;
            // Text is cut off in two ways. The wrapped lines need more height than the label has,
            // for example 60 px in a label 40 high; or a run that cannot wrap makes the minimum
            // width larger than the label's.
            if (label->heightForWidth(label->width()) > label->height() || label->minimumSizeHint().width() > label->width())
                clipped << QLatin1String(name);
        }
        d->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    Popup::Options options;
    options.warning = warning;
    Popup::run(QStringLiteral("Header"), text, QStringLiteral("No"), QStringLiteral("Yes"), options);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1String(", "))));
    // Only the height may change: a wider popup would also show its text but fails here.
    QCOMPARE(size.width(), 336);
    if (grows)
        QVERIFY2(size.height() > 274, qPrintable(QString::number(size.height())));
    else
        QCOMPARE(size.height(), 274);
    // Read after the popup has grown, so it fails if the extra height was simply added at the
    // bottom. One pixel is allowed for rounded centres.
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

void TestShell::longRunsGetBreakOpportunities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rich");
    QTest::addColumn<bool>("changed");
    QTest::newRow("words are left alone") << "Download failed. Would you like to try again?" << false << false;
    // The address is one run far over 20 characters, yet it must stay whole because a break inside
    // an attribute would change the link. It passes the length test at the end because its piece
    // contains an equals sign.
    QTest::newRow("markup with a long address in a tag is left alone")
        << "Read <a href=\"https://example.com/a/very/long/address/of/the/vendor/changes\">what changed</a>." << true
        << false;
    // Breaking at the slashes would not be enough: the folder name alone has 35 characters, so it
    // needs a break of its own.
    QTest::newRow("a long folder breaks, the tags around it stay")
        << "Map folder: <b>/home/marie/NorvantaCartographieSauvegardes2025/Garmin/Maps</b>" << true << true;
    // 36 characters without a natural place to split, so at least one break has to fall inside the
    // run.
    QTest::newRow("a long name without separators breaks") << "NORVANTATOPOQUEBECNORDETLABRADOR2025" << false << true;
    // Decoded, this is one run of 32 characters. A break inside an entity would make its letters
    // appear as text, so breaks may fall only between entities and words.
    QTest::newRow("entities stay whole") << "<b>Huts&amp;Trails&amp;Summits&amp;Lakes&amp;Rivers</b>" << true << true;
}

// The break opportunities are places where a line may break: the text reads the same without
// them, markup keeps its meaning, and short words never get any.
void TestShell::longRunsGetBreakOpportunities()
{
    QFETCH(QString, text);
    QFETCH(bool, rich);
    QFETCH(bool, changed);
    const QString broken = rich ? LineBreaks::inRichText(text) : LineBreaks::inPlainText(text);
    QCOMPARE(broken != text, changed);
    // U+200B is the zero-width space. Taking it out must give back the input exactly, so nothing
    // else may be added, dropped or replaced; remove() works in place, hence the copy.
    QCOMPARE(QString(broken).remove(QChar(0x200B)), text);
    if (rich) {
        QTextDocument before, after;
        before.setHtml(text);
        after.setHtml(broken);
        // Compares what a reader would see once the markup is interpreted, which catches a break
        // that damaged a tag or an entity even though the source differs only by zero-width
        // spaces.
        QCOMPARE(after.toPlainText().remove(QChar(0x200B)), before.toPlainText());
        QVERIFY2(!broken.contains(QStringLiteral("&\u200B")) && !broken.contains(QStringLiteral("<\u200B")),
                 qPrintable(broken));
    }
    // A piece between two opportunities is never longer than a word.
    for (const QString& piece : broken.split(QRegularExpression(QStringLiteral("[\\s\u200B<>]"))))
        QVERIFY2(piece.size() <= 20 || piece.contains(QLatin1Char('=')), qPrintable(piece));
}

void TestShell::windowDragging_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("logo, left button") << "Logo" << Qt::LeftButton << true;
    QTest::newRow("empty area, left button") << "CentralWidget" << Qt::LeftButton << true;
    QTest::newRow("logo, right button") << "Logo" << Qt::RightButton << false;
    // The event is sent to the window here too, so the window itself must recognise that the
    // position lies on a button and not start a drag.
    QTest::newRow("push button") << "EnglishButton" << Qt::LeftButton << false;
}

void TestShell::windowDragging()
{
    QFETCH(QString, pressOn);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);
    showWindow();
    m_window->move(100, 100);
    // The push button row looks for a button of the language page, so that page must be in place
    // before the target is searched.
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    QWidget* target = m_window->findChild<QWidget*>(pressOn);
    QVERIFY(target);
    const QPoint local = target->rect().center();
    const QPoint start = target->mapToGlobal(local);
    // Read back after move() rather than assumed to be 100, 100, because the platform may place
    // the window elsewhere.
    const QPoint origin = m_window->pos();

    // The press goes to the window the way a label or an empty area passes it on.
    QMouseEvent press(QEvent::MouseButtonPress, m_window->mapFromGlobal(start), start, button, button, Qt::NoModifier);
    QApplication::sendEvent(m_window, &press);
    const QPoint end = start + QPoint(40, 25);
    // A move event names no button of its own; the held one is passed in the set of pressed
    // buttons, as Qt does for real moves.
    QMouseEvent move(QEvent::MouseMove, m_window->mapFromGlobal(end), end, Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(m_window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, m_window->mapFromGlobal(end), end, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(m_window, &release);

    // A window at 100, 100 has to end at 140, 125 if the drag counts, and stay exactly where it
    // was if not.
    QCOMPARE(m_window->pos(), moves ? origin + QPoint(40, 25) : origin);
}

void TestShell::helpDialogDragging_data()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<bool>("moves");
    // The header label stands for the background: a press there must drag the dialog just as an
    // empty spot would.
    QTest::newRow("background") << "PopupHeaderLabel" << true;
    QTest::newRow("OK button") << "OkButton" << false;
}

void TestShell::helpDialogDragging()
{
    QFETCH(QString, pressOn);
    QFETCH(bool, moves);
    NeedHelpDialog dialog;
    dialog.setContentWidget(new QLabel(QStringLiteral("content")));
    dialog.move(300, 300);
    // Shown without a modal run, so control returns here and the events can be sent one by one.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* target = dialog.findChild<QWidget*>(pressOn);
    const QPoint start = target->mapToGlobal(target->rect().center());
    const QPoint origin = dialog.pos();
    QMouseEvent press(QEvent::MouseButtonPress, dialog.mapFromGlobal(start), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    const QPoint end = start + QPoint(-30, 10);
    QMouseEvent move(QEvent::MouseMove, dialog.mapFromGlobal(end), end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    // The offset goes left and down: from 300, 300 the dialog ends at 270, 310, and over the OK
    // button it does not move.
    QCOMPARE(dialog.pos(), moves ? origin + QPoint(-30, 10) : origin);
}

void TestShell::logoPreviewOnHover()
{
    showWindow();
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    auto* french = currentPage()->findChild<QPushButton*>(QStringLiteral("FrenchButton"));
    const QImage neutral = logoOf(QStringLiteral(":/images/logo-no.svg"));
    const QImage fr = logoOf(QStringLiteral(":/images/logo-fr.svg"));
    // Guards the comparisons below: if both files rendered alike, for instance as empty pictures,
    // they would prove nothing.
    QVERIFY(neutral != fr);
    QCOMPARE(shownLogo(), neutral);

    QEvent enter(QEvent::Enter);
    // Sent straight to the button, so the check does not depend on where the real mouse pointer
    // is.
    QApplication::sendEvent(french, &enter);
    QCOMPARE(shownLogo(), fr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(french, &leave);
    QCOMPARE(shownLogo(), neutral);

    // Clicking keeps the logo the last hover set, for the rest of the run.
    TempHome home;
    // Must come before the click, which leads on to a page that would otherwise check the version.
    RunProperties::setVersionChecked(m_window, true);
    QApplication::sendEvent(french, &enter);
    // The click replaces the language page and destroys it with its buttons, so the french pointer
    // must not be used afterwards; only the logo is read.
    french->click();
    QCOMPARE(shownLogo(), fr);
}

void TestShell::logoForLanguageCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("file");
    QTest::newRow("en") << "en" << ":/images/logo-en.svg";
    QTest::newRow("fr") << "fr" << ":/images/logo-fr.svg";
    // Codes are matched with their case, and one that does not match falls back to the neutral
    // logo, as the empty code does.
    QTest::newRow("upper case is not a code") << "EN" << ":/images/logo-no.svg";
    QTest::newRow("empty") << "" << ":/images/logo-no.svg";
}

void TestShell::logoForLanguageCode()
{
    QFETCH(QString, code);
    QFETCH(QString, file);
    showWindow();
    m_window->setLogoImage(code);
    QCOMPARE(shownLogo(), logoOf(file));
}

void TestShell::languageChoiceLeadsOn_data()
{
    QTest::addColumn<bool>("mapsInstalled");
    QTest::addColumn<int>("next");
    // The page id travels as an int to fit the column's type and is turned back into a PageId for
    // the comparison.
    QTest::newRow("no map of the vendor") << false << int(PageId::HighSpeedConnectionRequiredPage);
    QTest::newRow("a map of the vendor installed") << true << int(PageId::InstallUpdateUninstallPage);
}

void TestShell::languageChoiceLeadsOn()
{
    QFETCH(bool, mapsInstalled);
    QFETCH(int, next);
    TempHome home;
    // The map folder is put in place before the window exists, so it is there whenever the program
    // looks for installed maps.
    if (mapsInstalled)
        TempHome::addMapFolder(QStringLiteral("Norvanta Canada"), QStringLiteral("1234"), QStringLiteral("Canada 2024.10"));
    showWindow();
    RunProperties::setVersionChecked(m_window, true); // no version check from the next page
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    QPointer<QWidget> languagePage = currentPage();
    languagePage->findChild<QPushButton*>(QStringLiteral("EnglishButton"))->click();
    // The page is already destroyed when click() returns, although the click came from its own
    // button.
    QVERIFY(languagePage.isNull());

    // Compares without waiting: the next page must be current by the time the click has returned.
    QCOMPARE(currentPage()->objectName(), FlowWindow::expectedName(PageId(next)));
}

void TestShell::toolkitOptionsAreIgnored_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a display platform that is not there") << QStringList { "-platform", "xcb:display=:97" };
    QTest::newRow("a plugin folder that is not there") << QStringList { "-platformpluginpath", "/nowhere", "-platform", "nothing" };
}

// The program started with the toolkit's own options behaves as without them: here it keeps
// running on the platform its environment names, where the options would have made it stop.
void TestShell::toolkitOptionsAreIgnored()
{
    QFETCH(QStringList, arguments);
    // An unset variable gives an empty string, which leaves a path in the root folder; the check
    // is then skipped unless a program exists there.
    const QString program = qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/cartavolta");
    if (!QFileInfo::exists(program))
        QSKIP("the program is not built");
    TempHome home;
    QProcess wizard;
    // This is a copy taken after the temporary home was made; changes to this process's
    // environment from here on would not reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt normally lets -platform override this variable. With DISPLAY removed as well, a child
    // that obeyed the options would find no usable platform and end early.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    wizard.setProcessEnvironment(environment);
    // Qt reports platform errors on standard error; merging the channels brings them into the
    // failure message.
    wizard.setProcessChannelMode(QProcess::MergedChannels);
    ChildProcess::endsWithThisProcess(wizard);
    wizard.start(program, arguments);
    QVERIFY(wizard.waitForStarted());
    // Here the timeout is the good outcome: false means the program was still running after 3
    // seconds, so each passing row takes that long.
    const bool ended = wizard.waitForFinished(3000);
    const QByteArray output = wizard.readAll();
    wizard.kill();
    // Waits for the killed child to be gone, because a QProcess should not be destroyed while its
    // process is still running.
    wizard.waitForFinished();
    QVERIFY2(!ended, output.constData());
}

// Supplies main() with a QApplication, which initTestCase() needs. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
