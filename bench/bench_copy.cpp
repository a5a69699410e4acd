// The card copier against `cp` followed by `sync`, copying the same file into the same folder,
// and the lateness of a timer on the thread that owns the copier while the copy runs; then the
// read-back of the copy from the device (ReadBackWorker, MD5 included) against
// `dd iflag=direct` reading the same file.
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
// The read-back starts with nothing of the file cached (dd bypasses the cache, the worker drops
// it), so both read from the device; they alternate like the copies.
// The last two lines of the output are the summaries bench/run reads (Bench::Result).

#include "transfer/qtfilecopier.h"
#include "transfer/readbackworker.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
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
constexpr double RatioTarget = 0.9;
constexpr double ReadBackRatioTarget = 0.9;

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

// Seconds for dd reading the file past the cache; -1 on failure.
double runDdDirect(const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    if (!runShell(QStringLiteral("dd if=\"$1\" of=/dev/null bs=4M iflag=direct status=none"), { file }))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

struct ReadBackRun {
    double seconds = -1;
    double worstLatenessMs = 0;
    bool matches = false;
};

// Seconds from start to resultReady for the read-back of `file` against its digest, and the
// worst lateness of a 10 ms timer on this thread meanwhile.
ReadBackRun runReadBack(const QString& file, const QString& md5)
{
    ReadBackRun run;
    QEventLoop loop;
    ReadBackWorker worker(nullptr, file, md5);
    QObject::connect(&worker, &ReadBackWorker::resultReady, &loop, [&](bool matches) {
        run.matches = matches;
        loop.quit();
    });
    LatenessProbe lateness;
    QElapsedTimer clock;
    clock.start();
    lateness.start();
    worker.start();
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    lateness.stop();
    run.worstLatenessMs = lateness.worstMs();
    return run;
}

QString md5Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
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
    const QString sourceMd5 = md5Of(source);
    warm(source);

    double bestCopier = 1e300;
    double bestCp = 1e300;
    double bestDd = 1e300;
    double worstLateness = 0;
    qint64 worstPeakKib = -1;
    bool peakKnown = true;
    bool copiesMatch = true;
    double bestReadBack = 1e300;
    double bestDdDirect = 1e300;
    double worstReadBackLateness = 0;
    bool readBacksMatch = true;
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
        // The copy read back from the device, by the worker and by dd, in turns.
        settle({ byCp });
        ReadBackRun readBack;
        double ddDirect = -1;
        if (run % 2 == 0) {
            readBack = runReadBack(byCopier, sourceMd5);
            ddDirect = runDdDirect(byCopier);
        } else {
            ddDirect = runDdDirect(byCopier);
            readBack = runReadBack(byCopier, sourceMd5);
        }
        if (ddDirect < 0) {
            std::fprintf(stderr, "dd iflag=direct failed (a file system without direct reads?)\n");
            return 2;
        }
        readBacksMatch = readBacksMatch && readBack.matches;
        bestReadBack = std::min(bestReadBack, readBack.seconds);
        bestDdDirect = std::min(bestDdDirect, ddDirect);
        worstReadBackLateness = std::max(worstReadBackLateness, readBack.worstLatenessMs);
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
            << " s; read-back " << readBack.seconds << " s (timer at most " << readBack.worstLatenessMs
            << " ms late), dd iflag=direct " << ddDirect << " s" << Qt::endl;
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
    const double readBackRate = mib / bestReadBack;
    const double ddDirectRate = mib / bestDdDirect;
    out << "read-back (ReadBackWorker, MD5 included): " << readBackRate << " MiB/s (best of " << runs << ")"
        << Qt::endl;
    out << "dd iflag=direct:                          " << ddDirectRate << " MiB/s (best of " << runs << ")"
        << Qt::endl;
    out << "read-back ratio: " << readBackRate / ddDirectRate << " (target >= " << ReadBackRatioTarget << ")"
        << Qt::endl;
    out << "timer lateness during the read-back: at most " << worstReadBackLateness << " ms" << Qt::endl;
    out << "read-back digest matched: " << (readBacksMatch ? "yes" : "NO") << Qt::endl;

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

    Bench::Result readBackResult;
    readBackResult.bench = "readback";
    readBackResult.reference = "dd-direct";
    readBackResult.sizeMib = mib;
    readBackResult.rate = readBackRate;
    readBackResult.referenceRate = ddDirectRate;
    readBackResult.latenessMs = worstReadBackLateness;
    readBackResult.ratioMin = ReadBackRatioTarget;
    readBackResult.latenessMaxMs = LatenessLimitMs;
    readBackResult.verified = readBacksMatch;
    readBackResult.print();
    return result.met() && readBackResult.met() ? 0 : 1;
}
