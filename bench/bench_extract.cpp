// Throughput of the archive extractor against bsdtar -xf on the same archive, the lateness
// of a timer on the creating thread while the extractor works, and the extractor's memory.
//
//   bench_extract [--files N] [--size-mib N] [--runs N] [--dir PATH] [--no-big]
//
// The main archive (2000 files, 2 GiB by default) is deflated at level 1 with data
// descriptors, as libarchive's writer lays it out. Unless --no-big, a second, stored ZIP64
// archive is unpacked by both as well and its last entries checked: a small first entry
// (--size-mib / 32), one of twice --size-mib plus 3 MiB, and a 3 MiB last one. From the
// default size up the big entry is over 4 GiB and the last one lies past 4 GiB, so both need
// ZIP64 for real; below it the writer is told to use ZIP64 records for every entry anyway, so
// they are still read, with values that fit in 32 bits.
// Archives are read once before any timing (warm page cache); each run unpacks into a fresh
// folder, removed untimed; the best run of each side counts. Memory is the peak resident size
// of this process during each extractor run above the resident size just before it (Linux
// /proc); the worst run counts.
// Each archive ends with its summary line for bench/run (Bench::Result).

#include "transfer/diskextractor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::procStatusKib;
using Bench::resetPeakMemory;
using Bench::warm;

constexpr qint64 FourGiB = 4 * 1024 * MiB;
constexpr double RatioTarget = 0.8;
constexpr double LatenessLimitMs = 50;

// Map tiles compress to about half; so does this.
void fill(QByteArray& block, quint64 seed, bool compressible)
{
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<quint64*>(block.data());
    for (qsizetype i = 0; i < block.size() / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        words[i] = compressible ? (x & 0x0F0F0F0F0F0F0F0Full) : x;
    }
}

struct FileEntry
{
    QString name;
    qint64 size;
};

// `forceZip64`: ZIP64 records for every entry, also where sizes and offsets would fit without.
bool writeArchive(const QString& path, const QList<FileEntry>& files, bool deflate, bool forceZip64 = false)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (deflate)
        archive_write_set_format_option(zip.get(), "zip", "compression-level", "1");
    else
        archive_write_set_format_option(zip.get(), "zip", "compression", "store");
    if (forceZip64 && archive_write_set_format_option(zip.get(), "zip", "zip64", "1") != ARCHIVE_OK)
        return false;
    archive_write_set_bytes_in_last_block(zip.get(), 1);
    if (archive_write_open_filename(zip.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    QByteArray block(4 * MiB, '\0');
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    quint64 seed = 1;
    for (const FileEntry& f : files) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), f.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), f.size);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            return false;
        for (qint64 left = f.size; left > 0;) {
            fill(block, seed++, deflate);
            const qint64 n = std::min<qint64>(left, block.size());
            if (archive_write_data(zip.get(), block.constData(), size_t(n)) != n)
                return false;
            left -= n;
        }
    }
    return archive_write_close(zip.get()) == ARCHIVE_OK;
}

struct TreeSummary
{
    int files = 0;
    qint64 bytes = 0;
    bool operator==(const TreeSummary& o) const { return files == o.files && bytes == o.bytes; }
};

TreeSummary summarize(const QString& root)
{
    TreeSummary s;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++s.files;
        s.bytes += it.fileInfo().size();
    }
    return s;
}

struct Timing
{
    double seconds = 0;
    double worstLatenessMs = 0;
    qint64 peakAboveBaselineKib = -1;
    bool ok = false;
};

Timing runBsdtar(const QString& archive, const QString& out)
{
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    QProcess tar;
    tar.start(QStringLiteral("bsdtar"), { QStringLiteral("-xf"), archive, QStringLiteral("-C"), out });
    Timing timing;
    timing.ok = tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    timing.seconds = clock.nsecsElapsed() / 1e9;
    return timing;
}

// A 10 ms timer on this thread measures how late the event loop gets while the extractor runs.
Timing runExtractor(const QString& archive, const QString& out, bool singleThreaded)
{
    Timing timing;
    const bool peakReset = resetPeakMemory();
    const qint64 baselineKib = procStatusKib("VmRSS");
    QEventLoop loop;
    QElapsedTimer clock;
    LatenessProbe lateness;
    auto* extractor = new QArchive::DiskExtractor(archive, out, nullptr, singleThreaded);
    QObject::connect(extractor, &QArchive::DiskExtractor::finished, [&] {
        timing.ok = true;
        loop.quit();
    });
    QObject::connect(extractor, &QArchive::DiskExtractor::error, [&](short code) {
        std::fprintf(stderr, "extractor error %d\n", code);
        loop.quit();
    });
    clock.start();
    lateness.start();
    extractor->start();
    loop.exec();
    timing.seconds = clock.nsecsElapsed() / 1e9;
    lateness.stop();
    timing.worstLatenessMs = lateness.worstMs();
    delete extractor;
    const qint64 peakKib = procStatusKib("VmHWM");
    if (peakReset && baselineKib >= 0 && peakKib >= 0)
        timing.peakAboveBaselineKib = std::max<qint64>(0, peakKib - baselineKib);
    return timing;
}

double mibPerSecond(qint64 bytes, double seconds) { return seconds > 0 ? bytes / double(MiB) / seconds : 0; }

// Both sides on one archive; the result is not verified when they disagree or a run failed.
Bench::Result compare(const char* bench, const QString& title, const QString& archive, const QString& work,
                      qint64 bytes, int runs, bool withSingleThreaded)
{
    Bench::Result result;
    result.bench = bench;
    result.reference = "bsdtar";
    result.sizeMib = bytes / double(MiB);
    result.ratioMin = RatioTarget;
    result.latenessMaxMs = LatenessLimitMs;
    result.verified = false;

    warm(archive);
    double bestTar = 1e18, bestOurs = 1e18;
    double worstLateness = 0;
    qint64 worstPeakKib = 0;
    bool peakKnown = true;
    TreeSummary tarTree, ourTree;
    for (int run = 0; run < runs; ++run) {
        const QString tarOut = work + QStringLiteral("/tar-out");
        const Timing t = runBsdtar(archive, tarOut);
        tarTree = summarize(tarOut);
        QDir(tarOut).removeRecursively();
        const QString ourOut = work + QStringLiteral("/our-out");
        const Timing o = runExtractor(archive, ourOut, false);
        ourTree = summarize(ourOut);
        QDir(ourOut).removeRecursively();
        if (!t.ok || !o.ok) {
            std::printf("%s: a run failed (bsdtar %s, extractor %s)\n", qPrintable(title), t.ok ? "ok" : "failed",
                        o.ok ? "ok" : "failed");
            return result;
        }
        bestTar = std::min(bestTar, t.seconds);
        bestOurs = std::min(bestOurs, o.seconds);
        worstLateness = std::max(worstLateness, o.worstLatenessMs);
        worstPeakKib = std::max(worstPeakKib, o.peakAboveBaselineKib);
        peakKnown = peakKnown && o.peakAboveBaselineKib >= 0;
    }
    result.rate = mibPerSecond(bytes, bestOurs);
    result.referenceRate = mibPerSecond(bytes, bestTar);
    result.latenessMs = worstLateness;
    result.peakMib = peakKnown ? worstPeakKib / 1024.0 : -1;
    std::printf("%s (%d files, %.0f MiB unpacked, best of %d)\n", qPrintable(title), ourTree.files,
                bytes / double(MiB), runs);
    std::printf("  bsdtar -xf        %8.1f MiB/s  (%.2f s)\n", result.referenceRate, bestTar);
    std::printf("  extractor         %8.1f MiB/s  (%.2f s)  ratio %.2f (target >= %.2f)\n", result.rate, bestOurs,
                result.ratio(), RatioTarget);
    std::printf("  timer lateness on the creating thread, worker mode: worst %.1f ms (limit %.0f)\n", worstLateness,
                LatenessLimitMs);
    std::printf("  extractor's peak memory above baseline: %.1f MiB\n", result.peakMib);
    if (withSingleThreaded) {
        const QString out = work + QStringLiteral("/single-out");
        const Timing s = runExtractor(archive, out, true);
        QDir(out).removeRecursively();
        std::printf("  single-threaded   %8.1f MiB/s  (%.2f s), worst timer lateness %.1f ms\n",
                    mibPerSecond(bytes, s.seconds), s.seconds, s.worstLatenessMs);
    }
    if (!(tarTree == ourTree)) {
        std::printf("  MISMATCH: bsdtar %d files / %lld bytes, extractor %d files / %lld bytes\n", tarTree.files,
                    static_cast<long long>(tarTree.bytes), ourTree.files, static_cast<long long>(ourTree.bytes));
        return result;
    }
    result.verified = true;
    return result;
}

// The archive's last two entries come out whole: at the default size the one before last is
// over 4 GiB long and the last one lies past 4 GiB.
bool checkBigArchive(const QString& archive, const QString& work, qint64 hugeSize, qint64 lastSize)
{
    const QString out = work + QStringLiteral("/big-out");
    const Timing t = runExtractor(archive, out, false);
    QFile last(out + QStringLiteral("/Norvanta Big/last.img"));
    const bool ok = t.ok && QFileInfo(out + QStringLiteral("/Norvanta Big/huge.img")).size() == hugeSize
        && last.open(QIODevice::ReadOnly) && last.size() == lastSize;
    QDir(out).removeRecursively();
    return ok;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files in the archive."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("Unpacked size."), QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each side."), QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Working folder."), QStringLiteral("PATH"));
    const QCommandLineOption noBigOption(QStringLiteral("no-big"), QStringLiteral("Skip the archive over 4 GiB."));
    parser.addOptions({ filesOption, sizeOption, runsOption, dirOption, noBigOption });
    parser.process(app);

    const int files = std::max(1, parser.value(filesOption).toInt());
    const qint64 total = std::max<qint64>(1, parser.value(sizeOption).toLongLong()) * MiB;
    const int runs = std::max(1, parser.value(runsOption).toInt());
    QTemporaryDir temporary(parser.isSet(dirOption) ? parser.value(dirOption) + QStringLiteral("/bench_extract-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/bench_extract-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no working folder\n");
        return 2;
    }
    const QString work = temporary.path();

    QList<FileEntry> entries;
    const qint64 each = (total / files) & ~qint64(7);
    for (int i = 0; i < files; ++i)
        entries.append({ QStringLiteral("Norvanta Topo/tiles/%1/%2.img").arg(i / 100, 2, 10, QLatin1Char('0')).arg(i), each });
    const QString archive = work + QStringLiteral("/map_file.zip");
    QElapsedTimer clock;
    clock.start();
    if (!writeArchive(archive, entries, true)) {
        std::fprintf(stderr, "could not write the archive\n");
        return 2;
    }
    std::printf("archive written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0, QFileInfo(archive).size() / double(MiB));
    const Bench::Result deflated = compare("extract", QStringLiteral("Deflated ZIP"), archive, work, each * files, runs, true);
    QFile::remove(archive);
    deflated.print();
    bool met = deflated.met();

    if (!parser.isSet(noBigOption)) {
        // Twice the main size, so that the default crosses 4 GiB as real map archives do.
        const qint64 firstSize = std::max<qint64>(MiB, total / 32);
        const qint64 hugeSize = 2 * total + 3 * MiB;
        const qint64 lastSize = 3 * MiB;
        const bool crossesFourGiB = hugeSize > FourGiB;
        const QString big = work + QStringLiteral("/big.zip");
        const QList<FileEntry> bigSpecs { { QStringLiteral("Norvanta Big/first.img"), firstSize },
                                         { QStringLiteral("Norvanta Big/huge.img"), hugeSize },
                                         { QStringLiteral("Norvanta Big/last.img"), lastSize } };
        clock.restart();
        if (!writeArchive(big, bigSpecs, false, !crossesFourGiB)) {
            std::fprintf(stderr, "could not write the big archive\n");
            return 2;
        }
        std::printf("big archive written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0, QFileInfo(big).size() / double(MiB));
        const qint64 bigBytes = firstSize + hugeSize + lastSize;
        const QString title = crossesFourGiB ? QStringLiteral("Stored ZIP64 archive over 4 GiB")
                                             : QStringLiteral("Stored archive with ZIP64 records forced (under 4 GiB)");
        Bench::Result zip64 = compare("extract-zip64", title, big, work, bigBytes, 1, false);
        const bool bigOk = checkBigArchive(big, work, hugeSize, lastSize);
        std::printf("  %s unpacked whole: %s\n", crossesFourGiB ? "entries past 4 GiB" : "last entries",
                    bigOk ? "yes" : "NO");
        zip64.verified = zip64.verified && bigOk;
        zip64.print();
        met = met && zip64.met();
    }
    return met ? 0 : 1;
}
