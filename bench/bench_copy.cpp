// The card copier against `cp` followed by `sync FILE`, copying the same file, and the lateness
// of a timer on the thread that owns the copier while the copy runs, on two devices:
//
// - the disk the files are on, into the same folder. On a disk this fast, shared with other
//   work, one slow flush decides a round, so this row is for information and sets no ratio.
// - a card-like device (--card-dir), whose writes bench/run throttles at a card's speed for
//   every writer (the system's write-back too). There the card sets the pace, as for a user, and
//   the copier must keep up with cp: at least 5 rounds, the target on the median.
//
// Then the read-back of the copy (ReadBackWorker: device reads and MD5) on the same two devices:
//
// - the disk, against the limit of MD5 on one core (`openssl speed -evp md5`, in the same
//   run). Where the disk reads much faster than one core hashes, as a computer's own disk does,
//   the hash sets the pace; this row is for information.
// - the card-like device, against `dd iflag=direct` reading the same file there. Its reads are
//   throttled by a blkio cgroup (--card-cgroup); this program moves itself, and so dd, into that
//   group for these runs only. Here the reads set the pace, as on a microSD card, and the
//   read-back must keep up with them.
//
//   bench_copy [--size-mib N] [--runs N] [--dir PATH] [--card-dir PATH --card-cgroup DIR]
//
// A file of pseudo-random bytes is written into the folder (a temporary folder under --dir,
// the system's temporary folder by default), synced and read once so both copies read it from
// a warm cache. Each copy counts until its data are on the device: the copier's own flush,
// cp's `sync FILE`. Before each copy the previous one's result is deleted and everything synced,
// so both start from the same clean state; on the card-like device each copy is deleted once its
// digest is checked, so that it needs room for one. Each pair runs at least 3 times (5 on the
// card-like device), taking turns at
// going first; rates are given for the best and the median run, the ratio is median over
// median. Every copy is checked against the source's md5sum digest, every read-back must find
// that digest.
// The timer ticks every 10 ms; its lateness is how much later than that a tick came. Memory is
// the peak resident size of this process during each copier run above the resident size just
// before it (Linux /proc); the worst run counts.
//
// Within one file system cp hands the whole copy to the kernel (copy_file_range), so its data
// never pass through a program's memory; onto a card, another file system, it reads and
// writes like the copier. For that context the output also gives `dd bs=8k` + `sync FILE`, a
// plain copy by reads and writes of 8 KiB, which is no part of the target.
// The read-back starts with nothing of the file cached (dd bypasses the cache, the worker drops
// it), so both read from the device.
// The last lines of the output are the summaries bench/run reads (Bench::Result).

#include "transfer/qtfilecopier.h"
#include "transfer/readbackworker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::Timings;
constexpr double LatenessLimitMs = 50;
constexpr double CardCopyRatioTarget = 0.9;
// On the card-like device one slow flush of the shared disk beneath it cannot set a median of five.
constexpr int CardCopyRounds = 5;
constexpr double CardReadBackRatioTarget = 0.9;
constexpr int OpensslSeconds = 3;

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

// Seconds for a shell command on two files; -1 on failure.
double timeShell(const QString& script, const QStringList& arguments)
{
    QElapsedTimer clock;
    clock.start();
    if (!runShell(script, arguments))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Seconds for cp and the flush of its copy together.
double runCp(const QString& source, const QString& destination)
{
    return timeShell(QStringLiteral("cp \"$1\" \"$2\" && sync \"$2\""), { source, destination });
}

// Seconds for a copy by 8 KiB reads and writes and its flush together.
double runDd(const QString& source, const QString& destination)
{
    return timeShell(QStringLiteral("dd if=\"$1\" of=\"$2\" bs=8k status=none && sync \"$2\""), { source, destination });
}

// Seconds for dd reading the file past the cache.
double runDdDirect(const QString& file)
{
    return timeShell(QStringLiteral("dd if=\"$1\" of=/dev/null bs=4M iflag=direct status=none"), { file });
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
    const bool peakReset = Bench::resetPeakMemory();
    const qint64 baselineKib = Bench::procStatusKib("VmRSS");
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
    const qint64 peakKib = Bench::procStatusKib("VmHWM");
    if (peakReset && baselineKib >= 0 && peakKib >= 0)
        run.peakAboveBaselineKib = std::max<qint64>(0, peakKib - baselineKib);
    if (!failed)
        run.seconds = seconds;
    return run;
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

// Runs the two in turns, `first` first in even rounds.
void inTurns(int round, const std::function<void()>& first, const std::function<void()>& second)
{
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// Moves this whole process (every thread, and the children it starts from then on) into a
// cgroup v1 group.
bool joinCgroup(const QString& group)
{
    QFile procs(group + QStringLiteral("/cgroup.procs"));
    return procs.open(QIODevice::WriteOnly) && procs.write(QByteArray::number(qint64(::getpid()))) > 0 && procs.flush();
}

struct ReadBackFigures {
    Timings ours;
    Timings reference;
    double worstLatenessMs = 0;
    bool matched = true;
};

// The read-back of `file` in rounds against a reference timed by `reference` (seconds, -1 on
// failure), in turns; `extra` runs after each pair, untimed here.
bool measureReadBack(const QString& file, const QString& md5, int runs, const char* label,
                     const std::function<double()>& reference, ReadBackFigures* figures,
                     const std::function<void()>& extra = {})
{
    for (int run = 0; run < runs; ++run) {
        ReadBackRun readBack;
        double referenceSeconds = -1;
        inTurns(run, [&] { readBack = runReadBack(file, md5); }, [&] { referenceSeconds = reference(); });
        if (referenceSeconds < 0) {
            std::fprintf(stderr, "the reference of the %s read-back failed\n", label);
            return false;
        }
        figures->ours.add(readBack.seconds);
        figures->reference.add(referenceSeconds);
        figures->matched = figures->matched && readBack.matches;
        figures->worstLatenessMs = std::max(figures->worstLatenessMs, readBack.worstLatenessMs);
        std::printf("%s read-back round %d (%s first): worker %.2f s (%s, timer at most %.1f ms late), reference %.2f s\n",
                    label, run + 1, run % 2 == 0 ? "worker" : "reference", readBack.seconds,
                    readBack.matches ? "digest matched" : "DIGEST DIFFERED", readBack.worstLatenessMs,
                    referenceSeconds);
        if (extra)
            extra();
    }
    return true;
}


struct CopyFigures {
    Timings copier;
    Timings cp;
    double worstLatenessMs = 0;
    qint64 worstPeakKib = -1;
    bool peakKnown = true;
    bool matched = true;

    Bench::Result result(const char* bench, double mib) const
    {
        Bench::Result result;
        result.bench = bench;
        result.reference = "cp+sync";
        result.sizeMib = mib;
        result.setRates(copier, cp);
        result.peakMib = peakKnown ? worstPeakKib / 1024.0 : -1;
        result.latenessMs = worstLatenessMs;
        result.latenessMaxMs = LatenessLimitMs;
        result.verified = matched;
        return result;
    }

    void report(const Bench::Result& result, const char* where, double ratioTarget) const
    {
        std::printf("QtFileCopier (%s):      best %.1f, median %.1f MiB/s, flush included (runs: %s s)\n", where,
                    result.rate, result.medianRate, copier.list().c_str());
        std::printf("cp + sync FILE (%s):    best %.1f, median %.1f MiB/s (runs: %s s)\n", where,
                    result.referenceRate, result.referenceMedianRate, cp.list().c_str());
        if (ratioTarget > 0)
            std::printf("ratio (%s): %.3f median/median (target >= %.2f)\n", where, result.ratio(), ratioTarget);
        else
            std::printf("ratio (%s): %.3f median/median (no target: for information)\n", where, result.ratio());
        std::printf("timer lateness during the copy (%s): at most %.1f ms (target <= %.0f)\n", where,
                    worstLatenessMs, LatenessLimitMs);
        std::printf("copier's peak memory above baseline (%s): %.1f MiB\n", where, worstPeakKib / 1024.0);
        std::printf("every copy (%s) has the source's digest: %s\n", where, matched ? "yes" : "NO");
    }
};

// Copies `source` into `folder` by the copier and by cp + sync in `runs` rounds, taking turns at
// going first. Each copy is checked by digest; with `removeEach` it is deleted right after its
// check, so that the folder needs room for one copy only (a card-sized device).
bool measureCopies(const QString& source, const QString& folder, const QString& sourceMd5, int runs,
                   bool removeEach, const char* label, CopyFigures* figures)
{
    const QString byCopier = folder + QStringLiteral("/copier.img");
    const QString byCp = folder + QStringLiteral("/cp.img");
    for (int run = 0; run < runs; ++run) {
        CopierRun copier;
        double cp = -1;
        bool copierMatches = false, cpMatches = false;
        settle({ byCopier, byCp });
        const auto check = [&](const QString& path, bool* matches) {
            *matches = Bench::md5sumOf(path) == sourceMd5;
            if (removeEach)
                QFile::remove(path);
            settle({});
        };
        inTurns(
            run, [&] { copier = runCopier(source, byCopier); settle({}); check(byCopier, &copierMatches); },
            [&] { cp = runCp(source, byCp); settle({}); check(byCp, &cpMatches); });
        if (copier.seconds < 0 || cp < 0) {
            std::fprintf(stderr, "a copy (%s) failed (copier %.3f s, cp %.3f s)\n", label, copier.seconds, cp);
            return false;
        }
        figures->matched = figures->matched && copierMatches && cpMatches;
        std::printf("%s copy round %d (%s first): copier %.2f s (%s, %d progress reports, timer at most %.1f ms late, "
                    "peak +%.1f MiB), cp + sync FILE %.2f s (%s)\n",
                    label, run + 1, run % 2 == 0 ? "copier" : "cp", copier.seconds,
                    copierMatches ? "same digest" : "DIGEST DIFFERS", copier.progressReports, copier.worstLatenessMs,
                    copier.peakAboveBaselineKib / 1024.0, cp, cpMatches ? "same digest" : "DIGEST DIFFERS");
        figures->copier.add(copier.seconds);
        figures->cp.add(cp);
        figures->worstLatenessMs = std::max(figures->worstLatenessMs, copier.worstLatenessMs);
        figures->worstPeakKib = std::max(figures->worstPeakKib, copier.peakAboveBaselineKib);
        figures->peakKnown = figures->peakKnown && copier.peakAboveBaselineKib >= 0;
    }
    settle({ byCp });
    return true;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QtFileCopier against cp + sync, ReadBackWorker against its limits"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("size-mib"), QStringLiteral("Size of the generated file."), QStringLiteral("N"),
                       QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Rounds of each pair (at least 3)."), QStringLiteral("N"),
                       QStringLiteral("3") });
    parser.addOption({ QStringLiteral("dir"), QStringLiteral("Folder to work in (a temporary folder is made inside)."),
                       QStringLiteral("PATH") });
    parser.addOption({ QStringLiteral("card-dir"), QStringLiteral("Folder on a card-like device for the read-back."),
                       QStringLiteral("PATH") });
    parser.addOption({ QStringLiteral("card-cgroup"),
                       QStringLiteral("blkio cgroup (v1) whose throttle makes the device card-like."),
                       QStringLiteral("DIR") });
    parser.process(app);

    const QString parent = parser.value(QStringLiteral("dir"));
    QTemporaryDir dir((parent.isEmpty() ? QDir::tempPath() : parent) + QStringLiteral("/bench_copy-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder to work in\n");
        return 2;
    }
    const QString cardDir = parser.value(QStringLiteral("card-dir"));
    const QString cardGroup = parser.value(QStringLiteral("card-cgroup"));
    if (cardDir.isEmpty() != cardGroup.isEmpty()) {
        std::fprintf(stderr, "--card-dir and --card-cgroup go together\n");
        return 2;
    }
    const QString source = dir.filePath(QStringLiteral("source.img"));
    const QString byCopier = dir.filePath(QStringLiteral("copier.img"));
    const QString byDd = dir.filePath(QStringLiteral("dd.img"));
    const qint64 size = parser.value(QStringLiteral("size-mib")).toLongLong() * MiB;
    const double mib = double(size) / MiB;
    const int runs = Bench::runsFrom(parser.value(QStringLiteral("runs")));

    std::printf("writing %lld MiB to %s\n", size / MiB, qPrintable(source));
    if (!Bench::writeFile(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 2;
    }
    settle({});
    const QString sourceMd5 = Bench::md5sumOf(source);
    if (sourceMd5.isEmpty()) {
        std::fprintf(stderr, "md5sum of the source failed\n");
        return 2;
    }
    Bench::warm(source);

    // The copies on this disk, for information: on a disk this fast the flushes of a shared disk
    // set the pace more than either copy does.
    CopyFigures onDisk;
    if (!measureCopies(source, dir.path(), sourceMd5, runs, false, "disk", &onDisk))
        return 2;
    settle({});
    const double dd = runDd(source, byDd);
    settle({ byDd });

    Bench::Result copy = onDisk.result("copy", mib);
    std::printf("file: %.0f MiB in %s\n", mib, qPrintable(dir.path()));
    std::printf("dd bs=8k + sync FILE, for context: %.1f MiB/s (one run)\n", dd > 0 ? mib / dd : 0.0);
    onDisk.report(copy, "disk", -1);

    // The read-back from this disk, where one core's MD5 sets the limit; dd's direct reads show
    // how fast the disk itself goes.
    ReadBackFigures disk;
    Timings ddDirectOnDisk;
    const bool diskMeasured = measureReadBack(
        byCopier, sourceMd5, runs, "disk",
        [&] {
            const double rate = Bench::opensslMd5Rate(OpensslSeconds);
            return rate > 0 ? mib / rate : -1;
        },
        &disk, [&] { ddDirectOnDisk.add(runDdDirect(byCopier)); });
    settle({ byCopier });
    if (!diskMeasured)
        return 2;
    Bench::Result diskReadBack;
    diskReadBack.bench = "readback-disk";
    diskReadBack.reference = "openssl-evp-md5";
    diskReadBack.sizeMib = mib;
    diskReadBack.setRates(disk.ours, disk.reference);
    diskReadBack.latenessMs = disk.worstLatenessMs;
    diskReadBack.latenessMaxMs = LatenessLimitMs;
    diskReadBack.verified = disk.matched;
    std::printf("read-back from this disk: best %.1f, median %.1f MiB/s (runs: %s s)\n", diskReadBack.rate,
                diskReadBack.medianRate, disk.ours.list().c_str());
    std::printf("openssl speed -evp md5:   best %.1f, median %.1f MiB/s; ratio %.3f median/median (no target: "
                "the limit on a disk faster than the hash)\n",
                diskReadBack.referenceRate, diskReadBack.referenceMedianRate, diskReadBack.ratio());
    std::printf("dd iflag=direct on this disk, for context: best %.1f, median %.1f MiB/s\n",
                ddDirectOnDisk.bestRate(mib), ddDirectOnDisk.medianRate(mib));

    Bench::Result cardCopy;
    Bench::Result cardReadBack;
    if (!cardDir.isEmpty()) {
        // The copies onto the card-like device, whose writes bench/run throttles at a card's
        // speed for every writer (the system's write-back included): there the card sets the pace
        // of both copies, as it does for a user.
        CopyFigures cardCopies;
        if (!measureCopies(source, cardDir, sourceMd5, std::max(runs, CardCopyRounds), true, "card-like", &cardCopies))
            return 2;
        cardCopy = cardCopies.result("copy-card", mib);
        cardCopy.ratioMin = CardCopyRatioTarget;
        cardCopies.report(cardCopy, "card-like", CardCopyRatioTarget);

        // The file goes onto the card-like device, then both readers run inside the group that
        // throttles its reads.
        const QString onCard = cardDir + QStringLiteral("/readback.img");
        if (!runShell(QStringLiteral("cp \"$1\" \"$2\" && sync \"$2\""), { source, onCard })) {
            std::fprintf(stderr, "cannot copy the file onto %s\n", qPrintable(cardDir));
            return 2;
        }
        if (!joinCgroup(cardGroup)) {
            std::fprintf(stderr, "cannot join the cgroup %s\n", qPrintable(cardGroup));
            return 2;
        }
        ReadBackFigures card;
        const bool cardMeasured =
            measureReadBack(onCard, sourceMd5, runs, "card-like", [&] { return runDdDirect(onCard); }, &card);
        // Back into the parent group, so that the card's group can be removed while this runs.
        joinCgroup(QFileInfo(cardGroup).path());
        QFile::remove(onCard);
        if (!cardMeasured)
            return 2;
        cardReadBack.bench = "readback-card";
        cardReadBack.reference = "dd-direct";
        cardReadBack.sizeMib = mib;
        cardReadBack.setRates(card.ours, card.reference);
        cardReadBack.latenessMs = card.worstLatenessMs;
        cardReadBack.latenessMaxMs = LatenessLimitMs;
        cardReadBack.ratioMin = CardReadBackRatioTarget;
        cardReadBack.verified = card.matched;
        std::printf("read-back from the card-like device: best %.1f, median %.1f MiB/s (runs: %s s)\n",
                    cardReadBack.rate, cardReadBack.medianRate, card.ours.list().c_str());
        std::printf("dd iflag=direct there:               best %.1f, median %.1f MiB/s (runs: %s s)\n",
                    cardReadBack.referenceRate, cardReadBack.referenceMedianRate, card.reference.list().c_str());
        std::printf("card-like read-back ratio: %.3f median/median (target >= %.2f)\n", cardReadBack.ratio(),
                    CardReadBackRatioTarget);
    } else {
        std::printf("no card-like device given (--card-dir): the copy onto it and its read-back were not measured\n");
    }

    copy.print();
    diskReadBack.print();
    bool met = copy.met() && diskReadBack.met();
    if (!cardDir.isEmpty()) {
        cardCopy.print();
        cardReadBack.print();
        met = met && cardCopy.met() && cardReadBack.met();
    }
    return met ? 0 : 1;
}
