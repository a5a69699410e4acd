#include "ui/popup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The program's sources, as the build names them.
QString sourceDir()
{
    return qEnvironmentVariable("CARTAVOLTA_SOURCE_DIR");
}

// The source's text without its line comments: a comment that names the popup helper shows nothing.
QString codeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const int comment = line.indexOf(QLatin1String("//"));
        if (comment >= 0 && !line.left(comment).contains(QLatin1Char('"')))
            line.truncate(comment);
    }
    return lines.join(QLatin1Char('\n'));
}

// Every call of the popup helper (and every handing of one of its functions to another), per
// source file relative to the sources; the helper itself is left out.
QHash<QString, int> popupCallsPerFile()
{
    static const QRegularExpression call(
        QStringLiteral("\\bPopup::(run|ask|showError|showRepeatedError|runAgainOrExit|showUnopenedLink)\\b"));
    QHash<QString, int> calls;
    const QDir root(sourceDir());
    for (const char* folder : { "app", "ui", "core", "pages", "transfer", "platform" }) {
        QDirIterator it(root.filePath(QLatin1String(folder)), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (relative == QLatin1String("ui/popup.cpp") || relative == QLatin1String("ui/popup.h"))
                continue;
            int count = 0;
            for (QRegularExpressionMatchIterator match = call.globalMatch(codeOf(path)); match.hasNext(); match.next())
                ++count;
            if (count > 0)
                calls.insert(relative, count);
        }
    }
    return calls;
}

QHash<QString, int> listedPerFile()
{
    QHash<QString, int> listed;
    for (const Popup::Listed& popup : Popup::listed())
        ++listed[QLatin1String(popup.shownFrom)];
    return listed;
}

}

// The program's list of its popups is the one the text-fit test and the gallery go through:
// a popup missing from it is never looked at. Every call of the popup helper must have its
// popups in the list, and every listed popup a call that shows it.
class TestPopupList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCallHasItsPopupsListed_data();
    void everyCallHasItsPopupsListed();
    void listedPopup_data();
    void listedPopup();
};

void TestPopupList::initTestCase()
{
    QVERIFY2(QFileInfo(sourceDir() + QStringLiteral("/ui/popup.cpp")).isFile(),
             "CARTAVOLTA_SOURCE_DIR names no source tree");
}

void TestPopupList::everyCallHasItsPopupsListed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("calls");
    const QHash<QString, int> calls = popupCallsPerFile();
    QStringList files = calls.keys();
    files.sort();
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << file << calls.value(file);
}

void TestPopupList::everyCallHasItsPopupsListed()
{
    QFETCH(QString, file);
    QFETCH(int, calls);
    // A call shows one popup at least; one call may show several (an error with its message).
    const int listed = listedPerFile().value(file);
    QVERIFY2(listed >= calls, qPrintable(QStringLiteral("%1 calls the popup helper %2 times; the program's list names "
                                                        "%3 popups shown from it: add the new popup to Popup::listed() "
                                                        "and give the tour of the screens a way to it")
                                             .arg(file)
                                             .arg(calls)
                                             .arg(listed)));
}

void TestPopupList::listedPopup_data()
{
    QTest::addColumn<int>("index");
    const QList<Popup::Listed>& popups = Popup::listed();
    for (int i = 0; i < popups.size(); ++i)
        QTest::newRow(popups.at(i).name) << i;
}

void TestPopupList::listedPopup()
{
    QFETCH(int, index);
    const Popup::Listed& popup = Popup::listed().at(index);
    const QString name = QLatin1String(popup.name);

    int sameName = 0;
    for (const Popup::Listed& other : Popup::listed())
        sameName += name == QLatin1String(other.name);
    QCOMPARE(sameName, 1);
    QCOMPARE(Popup::findListed(name), &popup);
    QVERIFY(QByteArray(popup.cause).size() > 0);

    // Shown from a file that calls the helper, and (unless it is the helper's own "Error") with
    // the header that file asks for, so that a moved or renamed popup does not stay listed as it was.
    const QString file = QLatin1String(popup.shownFrom);
    QVERIFY2(popupCallsPerFile().value(file) > 0, qPrintable(file + QStringLiteral(" calls no popup")));
    QCOMPARE(!popup.headerContext, !popup.header);
    if (popup.header && QByteArray(popup.headerContext) != "Popup") {
        const QString header = QLatin1Char('"') + QString::fromUtf8(popup.header) + QLatin1Char('"');
        QVERIFY2(codeOf(QDir(sourceDir()).filePath(file)).contains(header),
                 qPrintable(QStringLiteral("%1 does not ask for %2").arg(file, header)));
    }
}

QTEST_GUILESS_MAIN(TestPopupList)
#include "tst_popuplist.moc"
