// The card copier against `cp` followed by `sync`, copying the same file into the same folder,
// and the lateness of a timer on the thread that owns the copier while the copy runs.
//
//   bench_copy [--size-mib N] [--runs N] [--dir PATH]
//
// A file of pseudo-random bytes is written into the folder (a temporary folder under --dir,
// the system's temporary folder by default), synced and read once so both copies read it from
// a warm cache. Each copy counts until its data are on the device: the copier's own flush,
// cp's `sync`. Before each copy the previous one's result is deleted and everything synced, so
// both start from the same clean state. The copies alternate, and so does which goes first;
// the best run of each counts.
// The timer ticks every 10 ms; its lateness is how much later than that a tick came. Memory is
// the peak resident size of this process during each copier run above the resident size just
// before it (Linux /proc); the worst run counts.
//
// Within one file system cp hands the whole copy to the kernel (copy_file_range), so its data
// never pass through a program's memory; onto a card, another file system, it reads and
// writes like the copier. For that context the output also gives `dd bs=8k` + `sync`, a plain
// copy by reads and writes of 8 KiB, which is no part of the target.
// The last line of the output is the summary bench/run reads (Bench::Result).

#include "transfer/qtfilecopier.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::procStatusKib;
using Bench::resetPeakMemory;
using Bench::warm;
using Bench::writeFile;
constexpr double LatenessLimitMs = 50;
constexpr double RatioTarget = 0.8;

bool runShell(const QString& script, const QStringList& arguments = {})
{
    QProcess process;
    process.start(QStringLiteral("sh"), QStringList { QStringLiteral("-c"), script, QStringLiteral("sh") } + arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts every copy from clean caches' point of view: nothing left to write back.
void settle(const QStringList& leftovers)
{
    for (const QString& path : leftovers)
        QFile::remove(path);
    runShell(QStringLiteral("sync"));
}

// Seconds for cp and sync together; -1 on failure.
double runCp(const QString& source, const QString& destination)
{
    QElapsedTimer clock;
    clock.start();
    if (!runShell(QStringLiteral("cp \"$1\" \"$2\" && sync"), { source, destination }))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Seconds for a copy by 8 KiB reads and writes and sync together; -1 on failure.
double runDd(const QString& source, const QString& destination)
{
    QElapsedTimer clock;
    clock.start();
    if (!runShell(QStringLiteral("dd if=\"$1\" of=\"$2\" bs=8k status=none && sync"), { source, destination }))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

struct CopierRun {
    double seconds = -1;
    double worstLatenessMs = 0;
    qint64 peakAboveBaselineKib = -1;
    int progressReports = 0;
};

// Seconds from copy() to done() (flush included), the worst lateness of a 10 ms timer on this
// thread meanwhile and the peak memory above the resident size before the copy.
CopierRun runCopier(const QString& source, const QString& destination)
{
    CopierRun run;
    const bool peakReset = resetPeakMemory();
    const qint64 baselineKib = procStatusKib("VmRSS");
    QEventLoop loop;
    QtFileCopier copier;
    bool failed = true;
    QObject::connect(&copier, &QtFileCopier::dataTransferProgress, &loop, [&] { ++run.progressReports; });
    QObject::connect(&copier, &QtFileCopier::done, &loop, [&](bool error) {
        failed = error;
        loop.quit();
    });

    LatenessProbe lateness;
    QElapsedTimer clock;
    clock.start();
    lateness.start();
    copier.copy(source, destination, QtFileCopier::NonInteractive | QtFileCopier::Force);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    lateness.stop();
    run.worstLatenessMs = lateness.worstMs();
    const qint64 peakKib = procStatusKib("VmHWM");
    if (peakReset && baselineKib >= 0 && peakKib >= 0)
        run.peakAboveBaselineKib = std::max<qint64>(0, peakKib - baselineKib);
    if (!failed)
        run.seconds = seconds;
    return run;
}

bool sameContent(const QString& first, const QString& second)
{
    return runShell(QStringLiteral("cmp -s \"$1\" \"$2\""), { first, second });
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QtFileCopier against cp + sync"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("size-mib"), QStringLiteral("Size of the generated file."), QStringLiteral("N"),
                       QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Timed runs of each copy."), QStringLiteral("N"),
                       QStringLiteral("1") });
    parser.addOption({ QStringLiteral("dir"), QStringLiteral("Folder to work in (a temporary folder is made inside)."),
                       QStringLiteral("PATH") });
    parser.process(app);

    const QString parent = parser.value(QStringLiteral("dir"));
    QTemporaryDir dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_copy-XXXXXX")
                                       : parent + QStringLiteral("/bench_copy-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder to work in\n");
        return 2;
    }
    const QString source = dir.filePath(QStringLiteral("source.img"));
    const QString byCopier = dir.filePath(QStringLiteral("copier.img"));
    const QString byCp = dir.filePath(QStringLiteral("cp.img"));
    const QString byDd = dir.filePath(QStringLiteral("dd.img"));
    const qint64 size = parser.value(QStringLiteral("size-mib")).toLongLong() * MiB;
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    out << "writing " << size / MiB << " MiB to " << source << Qt::endl;
    if (!writeFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 2;
    }
    settle({});
    warm(source);

    double bestCopier = 1e300;
    double bestCp = 1e300;
    double bestDd = 1e300;
    double worstLateness = 0;
    qint64 worstPeakKib = -1;
    bool peakKnown = true;
    bool copiesMatch = true;
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first keeps the disk's own state from favouring one of them.
        CopierRun copier;
        double cp = -1;
        settle({ byCopier, byCp });
        if (run % 2 == 0) {
            copier = runCopier(source, byCopier);
            settle({ byCp });
            cp = runCp(source, byCp);
        } else {
            cp = runCp(source, byCp);
            settle({ byCopier });
            copier = runCopier(source, byCopier);
        }
        if (copier.seconds < 0 || cp < 0) {
            std::fprintf(stderr, "a copy failed (copier %.3f s, cp %.3f s)\n", copier.seconds, cp);
            return 2;
        }
        copiesMatch = copiesMatch && sameContent(source, byCopier);
        // The read-and-write reference runs last, after the timed pair, and does not count.
        settle({ byCopier, byCp });
        const double dd = runDd(source, byDd);
        settle({ byDd });
        if (dd < 0) {
            std::fprintf(stderr, "dd failed\n");
            return 2;
        }
        out << "run " << run + 1 << ": copier " << copier.seconds << " s (" << copier.progressReports
            << " progress reports, timer at most " << copier.worstLatenessMs << " ms late, peak +"
            << copier.peakAboveBaselineKib / 1024.0 << " MiB), cp + sync " << cp << " s, dd bs=8k + sync " << dd
            << " s" << Qt::endl;
        bestCopier = std::min(bestCopier, copier.seconds);
        bestCp = std::min(bestCp, cp);
        bestDd = std::min(bestDd, dd);
        worstLateness = std::max(worstLateness, copier.worstLatenessMs);
        worstPeakKib = std::max(worstPeakKib, copier.peakAboveBaselineKib);
        peakKnown = peakKnown && copier.peakAboveBaselineKib >= 0;
    }
    settle({ byCopier, byCp });

    const double mib = double(size) / MiB;
    const double copierRate = mib / bestCopier;
    const double cpRate = mib / bestCp;
    const double ratio = copierRate / cpRate;
    out << "file: " << mib << " MiB in " << dir.path() << Qt::endl;
    out << "QtFileCopier: " << copierRate << " MiB/s, flush included (best of " << runs << ")" << Qt::endl;
    out << "cp + sync:    " << cpRate << " MiB/s (best of " << runs << ")" << Qt::endl;
    out << "dd bs=8k + sync, for context: " << mib / bestDd << " MiB/s (best of " << runs << ")" << Qt::endl;
    out << "ratio:        " << ratio << " (target >= " << RatioTarget << ")" << Qt::endl;
    out << "timer lateness during the copy: at most " << worstLateness << " ms (target <= " << LatenessLimitMs
        << ")" << Qt::endl;
    out << "copier's peak memory above baseline: " << worstPeakKib / 1024.0 << " MiB" << Qt::endl;
    out << "copy identical to the source: " << (copiesMatch ? "yes" : "NO") << Qt::endl;

    Bench::Result result;
    result.bench = "copy";
    result.reference = "cp+sync";
    result.sizeMib = mib;
    result.rate = copierRate;
    result.referenceRate = cpRate;
    result.peakMib = peakKnown ? worstPeakKib / 1024.0 : -1;
    result.latenessMs = worstLateness;
    result.ratioMin = RatioTarget;
    result.latenessMaxMs = LatenessLimitMs;
    result.verified = copiesMatch;
    result.print();
    return result.met() ? 0 : 1;
}
