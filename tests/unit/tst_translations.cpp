#include "childprocess.h"
#include "app/startup.h"
#include "core/core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Where the start-up finds its translations. Translators stay for the whole process, so every
// case runs in a copy of this program placed in a folder layout of its own.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void searchOrder();
    void toolkitCatalogue_data();
    void toolkitCatalogue();
    void findsTranslation_data();
    void findsTranslation();
    void child();
};

void TestTranslations::searchOrder()
{
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList directories = translationSearchDirectories();
    // Stops the test on a mismatch, so the indexing below stays in range. The third entry is
    // counted but its value is not compared.
    QCOMPARE(directories.size(), 3);
    QCOMPARE(directories.at(0), here + QStringLiteral("/../Resources/translations"));
    QCOMPARE(directories.at(1), here + QStringLiteral("/translations"));
}

// The toolkit's French texts: qtbase_fr.qm as Linux ships it, or the single qt_fr.qm the Windows
// deployment tool writes. Files are named "<folder>/<name>"; folders "a" and "b" are searched in
// that order.
void TestTranslations::toolkitCatalogue_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");  // empty: none
    QTest::newRow("only qt_fr, as deployed on Windows") << QStringList { "a/qt_fr.qm" } << "a/qt_fr.qm";
    QTest::newRow("only qtbase_fr, as on Linux") << QStringList { "b/qtbase_fr.qm" } << "b/qtbase_fr.qm";
    QTest::newRow("qtbase_fr anywhere before qt_fr") << QStringList { "a/qt_fr.qm", "b/qtbase_fr.qm" }
                                                     << "b/qtbase_fr.qm";
    QTest::newRow("earlier folder first") << QStringList { "a/qt_fr.qm", "b/qt_fr.qm" } << "a/qt_fr.qm";
    QTest::newRow("another language is not French") << QStringList { "a/qt_de.qm", "a/qtbase_de.qm" } << "";
    QTest::newRow("a folder of that name is no file") << QStringList { "a/qt_fr.qm/x.qm" } << "";
}

void TestTranslations::toolkitCatalogue()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir root;
    // The files stay empty, so only names and order can decide the result. For "a/qt_fr.qm/x.qm",
    // mkpath turns "a/qt_fr.qm" into a folder.
    for (const QString& name : files) {
        const QString path = root.filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The name order outranks the folder order: with a/qt_fr.qm and b/qtbase_fr.qm present, the
    // second wins. Folder "b" is missing in some rows.
    const QString result = findTranslationFile({ QStringLiteral("qtbase_fr"), QStringLiteral("qt_fr") },
                                               { root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("b")) });
    QCOMPARE(result, found.isEmpty() ? QString() : root.filePath(found));
}

void TestTranslations::findsTranslation_data()
{
    QTest::addColumn<QString>("where");   // folder of the .qm relative to the program, or empty
    QTest::addColumn<QString>("error");   // how "Error" reads after choosing French
    QTest::newRow("beside the program") << "bin/translations" << "Erreur";
    QTest::newRow("in ../Resources") << "Resources/translations" << "Erreur";
    QTest::newRow("nowhere: English texts, French locale") << "" << "Error";
}

void TestTranslations::findsTranslation()
{
    QFETCH(QString, where);
    QFETCH(QString, error);
    const QString qm = qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/translations/cartavolta_fr.qm");
    QVERIFY2(QFile::exists(qm), qPrintable(qm));

    QTemporaryDir layout;
    QVERIFY(QDir().mkpath(layout.filePath(QStringLiteral("bin"))));
    const QString program = layout.filePath(QStringLiteral("bin/tst_translations"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    if (!where.isEmpty()) {
        QVERIFY(QDir().mkpath(layout.filePath(where)));
        QVERIFY(QFile::copy(qm, layout.filePath(where + QStringLiteral("/cartavolta_fr.qm"))));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CARTAVOLTA_TRANSLATION_CHILD"), error);
    process.setProcessEnvironment(env);
    ChildProcess::endsWithThisProcess(process);
    process.start(program, { QStringLiteral("child") });
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
}

void TestTranslations::child()
{
    const QString expected = qEnvironmentVariable("CARTAVOLTA_TRANSLATION_CHILD");
    if (expected.isEmpty())
        QSKIP("runs only as the copy started by findsTranslation");
    loadTranslations(QStringLiteral("fr"));
    // Without a catalogue, translate returns the source text, which is why the "nowhere" row
    // expects "Error".
    QCOMPARE(QCoreApplication::translate("Popup", "Error"), expected);
    // Language code and default locale must turn French even when no file was found.
    QCOMPARE(Core::instance()->languageCode(), QStringLiteral("FR"));
    QCOMPARE(QLocale().language(), QLocale::French);
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
