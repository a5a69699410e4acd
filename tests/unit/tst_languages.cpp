#include "app/chooselanguagepage.h"
#include "core/core.h"
#include "core/languages.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QTest>

// The table of languages and what reads it: the files each row needs, the language page, the
// code sent to the service and the figures' decimal mark.
class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void rowsAreDistinct();
    void catalogueFilesMatchTheRows();
    void languagePageHasOneButtonPerRow();
    void languageOfTheRun_data();
    void languageOfTheRun();
};

void TestLanguages::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestLanguages::rowsAreDistinct()
{
    const QList<Language>& languages = Languages::all();
    QVERIFY(!languages.isEmpty());
    // The first is the language the sources are written in: it has no catalogue of its own.
    QVERIFY(languages.first().catalogue.isEmpty());
    QSet<QString> codes, buttons, serviceCodes;
    QSet<int> locales;
    for (const Language& language : languages) {
        codes << language.code;
        buttons << language.buttonName;
        serviceCodes << language.serviceCode;
        locales << int(language.locale);
        QVERIFY2(!language.buttonText.isEmpty(), qPrintable(language.code));
        QVERIFY2(QFileInfo::exists(language.logo), qPrintable(language.logo));
        QCOMPARE(Languages::byCode(language.code), &language);
        QCOMPARE(&Languages::forLocale(QLocale(language.locale)), &language);
    }
    QCOMPARE(codes.size(), languages.size());
    QCOMPARE(buttons.size(), languages.size());
    QCOMPARE(serviceCodes.size(), languages.size());
    QCOMPARE(locales.size(), languages.size());
    QCOMPARE(Languages::codes().size(), languages.size());
    QVERIFY(!Languages::byCode(QStringLiteral("xx")));
}

void TestLanguages::catalogueFilesMatchTheRows()
{
    // The build and the translation check take every translations/cartavolta_*.ts: each must be a
    // row's catalogue, and each row's catalogue must be there and be built beside the program.
    const QString source = qEnvironmentVariable("CARTAVOLTA_SOURCE_DIR") + QStringLiteral("/translations");
    const QString built = qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/translations");
    QSet<QString> files;
    for (const QString& file : QDir(source).entryList({ QStringLiteral("cartavolta_*.ts") }, QDir::Files))
        files << QFileInfo(file).completeBaseName();
    QSet<QString> catalogues;
    for (const Language& language : Languages::all()) {
        if (language.catalogue.isEmpty())
            continue;
        catalogues << language.catalogue;
        QCOMPARE(language.catalogue, QStringLiteral("cartavolta_") + language.code);
        QVERIFY2(QFileInfo::exists(built + QLatin1Char('/') + language.catalogue + QStringLiteral(".qm")),
                 qPrintable(language.catalogue));
    }
    QCOMPARE(files, catalogues);
}

void TestLanguages::languagePageHasOneButtonPerRow()
{
    ChooseLanguagePage page;
    QList<QPushButton*> buttons = page.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), Languages::all().size());
    for (const Language& language : Languages::all()) {
        auto* button = page.findChild<QPushButton*>(language.buttonName);
        QVERIFY2(button, qPrintable(language.buttonName));
        QCOMPARE(button->text(), language.buttonText);
    }
}

void TestLanguages::languageOfTheRun_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("serviceCode");
    QTest::addColumn<QString>("megabytes");  // what 1.5 MiB shows as

    QTest::newRow("English") << QLocale(QLocale::English) << "en" << "EN" << "1.50";
    QTest::newRow("French") << QLocale(QLocale::French) << "fr" << "FR" << "1,50";
    QTest::newRow("French of another country") << QLocale(QLocale::French, QLocale::Canada) << "fr" << "FR" << "1,50";
    // A locale the wizard does not speak (a test's, the toolkit's C) is the first language.
    QTest::newRow("German: the first language") << QLocale(QLocale::German) << "en" << "EN" << "1.50";
    QTest::newRow("C: the first language") << QLocale::c() << "en" << "EN" << "1.50";
}

void TestLanguages::languageOfTheRun()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    QFETCH(QString, serviceCode);
    QFETCH(QString, megabytes);
    QLocale::setDefault(locale);
    QCOMPARE(Languages::current().code, code);
    QCOMPARE(Core::instance()->languageCode(), serviceCode);
    // Figures are never grouped, whatever the language's habit.
    QCOMPARE(Languages::current().numberLocale().toString(1.5, 'f', 2), megabytes);
    QCOMPARE(Languages::current().numberLocale().toString(12345.0, 'f', 0), QStringLiteral("12345"));
}

QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
