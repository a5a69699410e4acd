#include "app/startup.h"
#include "frenchrun.h"
#include "screentour.h"
#include "textfit.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

// The language of this run. Translations are installed once per process: the French half of the
// test runs in a second process of this program, started by inFrench().
const char* const LanguageVariable = "CARTAVOLTA_TEXTFITS_LANGUAGE";

QString language()
{
    const QString chosen = qEnvironmentVariable(LanguageVariable);
    return chosen.isEmpty() ? QStringLiteral("en") : chosen;
}

// Pages whose text runs down to the window's bottom edge (no button closes them off there).
const QStringList PagesEndingInText { QStringLiteral("EjectSDPage") };
// What every page keeps below its last line: the 12 px of a text's margin and 12 of the page's.
constexpr int BottomClearance = 24;

// Pixels between the lowest ink of the page and the window's bottom edge (its frame left out).
int clearanceBelowText(QWidget* window)
{
    const QImage shot = window->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const int height = int(shot.height() / ratio);
    const int width = int(shot.width() / ratio);
    for (int y = height - 2; y > 0; --y) {
        for (int x = 1; x < width - 1; ++x) {
            if (qGray(shot.pixel(QPoint(x, y) * ratio)) < 128)
                return height - 1 - y;
        }
    }
    return height;
}

}

// Every page and every popup of the wizard, with usual texts and with the longest the wizard
// must take (45-character product, card, data and map names, a 10-character version, a map
// folder and a temporary folder of 120 characters), in English and in French: no text may need
// more room than it is given.
class TestTextFits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void workingPages_data();
    void workingPages();
    void popups_data();
    void popups();
    void inFrench();

private:
    enum class Part { Pages, WorkingPages, Popups };
    void fixtures();
    void tour(Part part);
};

void TestTextFits::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestTextFits::fixtures()
{
    QTest::addColumn<bool>("longTexts");
    QTest::newRow("usual texts") << false;
    QTest::newRow("long names, version and folders") << true;
}

void TestTextFits::tour(Part part)
{
    QFETCH(bool, longTexts);
    ScreenTour tour(longTexts ? ScreenTour::longTexts() : ScreenTour::usualTexts(), language());
    QVERIFY2(tour.isReady(), qPrintable(tour.problems().join(QLatin1Char('\n'))));
    QStringList clipped;
    int screens = 0;
    const ScreenTour::Visitor check = [&](const QString& name, QWidget* window) {
        ++screens;
        for (const QString& text : TextFit::clippedTexts(window))
            clipped << QStringLiteral("%1 %2: %3").arg(language(), name, text);
        if (PagesEndingInText.contains(name) && clearanceBelowText(window) < BottomClearance)
            clipped << QStringLiteral("%1 %2: the text ends %3 px above the window's bottom edge")
                           .arg(language(), name).arg(clearanceBelowText(window));
    };
    switch (part) {
    case Part::Pages:
        tour.visitPages(check);
        break;
    case Part::WorkingPages:
        tour.visitWorkingPages(check);
        break;
    case Part::Popups:
        tour.visitPopups(check);
        break;
    }
    for (const QString& reason : tour.unreachable())
        qInfo("not reached on this machine: %s", qPrintable(reason));
    QVERIFY2(screens > 0, "no screen was shown");
    QVERIFY2(tour.problems().isEmpty(), qPrintable(tour.problems().join(QLatin1Char('\n'))));
    QVERIFY2(clipped.isEmpty(), qPrintable(QLatin1Char('\n') + clipped.join(QLatin1Char('\n'))));
}

void TestTextFits::pages_data()
{
    fixtures();
}

void TestTextFits::pages()
{
    tour(Part::Pages);
}

void TestTextFits::workingPages_data()
{
    fixtures();
}

void TestTextFits::workingPages()
{
    tour(Part::WorkingPages);
}

void TestTextFits::popups_data()
{
    fixtures();
}

void TestTextFits::popups()
{
    tour(Part::Popups);
}

void TestTextFits::inFrench()
{
    if (language() != QLatin1String("en"))
        QSKIP("this is the French run");
    runTestsInFrench(LanguageVariable, QStringLiteral("fr"),
                     { QStringLiteral("pages"), QStringLiteral("workingPages"), QStringLiteral("popups") });
}

QTEST_MAIN(TestTextFits)
#include "tst_textfits.moc"
