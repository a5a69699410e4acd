// Renders what the user sees, in each language of the wizard, to PNG files with an index page: every
// page of the wizard, the pages at work (downloads with their progress lines, the uninstall with
// its result lines...), and every popup and help dialog, each reached through the page that shows
// it (see tests/support/screentour.h).
//
//   cartavolta-gallery [output folder] [--long]
//
// The output folder defaults to gallery/ in the current folder. --long fills the screens with the
// longest texts the wizard must take (45-character names, 10-character versions, 120-character
// folders) in place of usual ones. Texts that need more room than they have are listed on stderr.
//
// Translations are installed once per process: the first language's screens come from this run,
// each other language's from a further run of this program, which it starts itself.

#include "childprocess.h"
#include "app/startup.h"
#include "core/languages.h"
#include "screentour.h"
#include "textfit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

namespace {

const char* const LanguageOption = "--language";

struct Options
{
    QString folder = QStringLiteral("gallery");
    QString language;  // set in the run that renders one language
    bool longTexts = false;
};

Options readOptions(const QStringList& arguments)
{
    Options options;
    bool folderSeen = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--long"))
            options.longTexts = true;
        else if (argument == QLatin1String(LanguageOption) && i + 1 < arguments.size())
            options.language = arguments.at(++i);
        else if (!folderSeen)
            options.folder = argument, folderSeen = true;
    }
    return options;
}

QString shotListPath(const QString& folder, const QString& language)
{
    return folder + QStringLiteral("/.shots-") + language;
}

// Renders one language into `folder`; the list of files goes beside them for the index.
int renderLanguage(const Options& options)
{
    ScreenTour tour(options.longTexts ? ScreenTour::longTexts() : ScreenTour::usualTexts(), options.language);
    if (!tour.isReady()) {
        std::fprintf(stderr, "gallery: %s\n", qPrintable(tour.problems().join(QLatin1Char('\n'))));
        return 1;
    }
    QStringList shots;
    int clipped = 0;
    const ScreenTour::Visitor save = [&](const QString& name, QWidget* window) {
        const QString file = options.language + QLatin1Char('-') + name + QStringLiteral(".png");
        if (!window->grab().save(options.folder + QLatin1Char('/') + file))
            std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(file));
        shots << file + QLatin1Char('\t') + name;
        for (const QString& text : TextFit::clippedTexts(window)) {
            std::fprintf(stderr, "gallery: %s: %s\n", qPrintable(file), qPrintable(text));
            ++clipped;
        }
    };
    tour.visitPages(save);
    tour.visitWorkingPages(save);
    tour.visitPopups(save);
    for (const QString& reason : tour.unreachable())
        std::fprintf(stderr, "gallery: not shown on this machine: %s\n", qPrintable(reason));
    for (const QString& problem : tour.problems())
        std::fprintf(stderr, "gallery: %s\n", qPrintable(problem));

    QFile list(shotListPath(options.folder, options.language));
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        QTextStream(&list) << shots.join(QLatin1Char('\n'));
    // Clipped texts are the text test's to fail on; here they are only told.
    Q_UNUSED(clipped);
    return tour.problems().isEmpty() ? 0 : 1;
}

void writeIndex(const QString& folder, const QStringList& languages)
{
    QFile index(folder + QStringLiteral("/index.html"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&index);
    out << "<!doctype html><meta charset=\"utf-8\"><title>Cartavolta gallery</title>"
           "<style>body{font-family:sans-serif;background:#f4f7fb}figure{display:inline-block;margin:12px;"
           "vertical-align:top}figcaption{font-size:13px;color:#444}</style><h1>Cartavolta gallery</h1>";
    for (const QString& language : languages) {
        QFile list(shotListPath(folder, language));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        out << "<h2>" << language << "</h2>";
        for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString file = line.section(QLatin1Char('\t'), 0, 0);
            const QString title = line.section(QLatin1Char('\t'), 1);
            out << "<figure><img src=\"" << file << "\"><figcaption>" << title.toHtmlEscaped()
                << "</figcaption></figure>";
        }
    }
}

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpApplicationLook(app);
    Options options = readOptions(app.arguments());
    QDir().mkpath(options.folder);
    if (!options.language.isEmpty())
        return renderLanguage(options);

    // Screens of an earlier run that this one no longer shows must not stay in the index's folder.
    const QStringList languages = Languages::codes();
    QStringList shots;
    for (const QString& language : languages)
        shots << language + QStringLiteral("-*.png");
    for (const QString& old : QDir(options.folder).entryList(shots))
        QFile::remove(options.folder + QLatin1Char('/') + old);
    // The first language here, each other one in a process of its own.
    options.language = languages.first();
    int result = renderLanguage(options);
    for (const QString& language : languages.mid(1)) {
        QStringList arguments { options.folder, QLatin1String(LanguageOption), language };
        if (options.longTexts)
            arguments << QStringLiteral("--long");
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        ChildProcess::endsWithThisProcess(other);
        other.start(QCoreApplication::applicationFilePath(), arguments);
        if (!other.waitForFinished(10 * 60 * 1000) || other.exitStatus() != QProcess::NormalExit || other.exitCode() != 0)
            result = 1;
    }
    writeIndex(options.folder, languages);
    return result;
}
