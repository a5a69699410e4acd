// Throughput of the archive extractor against `bsdtar -b 2048 -xf` (1 MiB reads, as ours) on
// the same archive, the lateness of a timer on the creating thread while the extractor works,
// and the extractor's memory.
//
//   bench_extract [--files N] [--size-mib N] [--many-files N] [--runs N] [--dir PATH] [--no-big]
//                 [--no-pinned]
//
// Rows (one RESULT line each):
//   extract         2000 files (--files), --size-mib unpacked, deflated at level 1 with data
//                   descriptors, as libarchive's writer lays it out.
//   extract-70k     70 000 files (--many-files) of the same total size, deflated likewise.
//   extract-2cores  the first archive again, this program and everything it starts confined to
//                   two processors (taskset -c 0,1): the extractor as it chooses against the
//                   extractor with one writer, the way it unpacked before writing side by side.
//   extract-zip64   unless --no-big, a stored ZIP64 archive: a small first entry
//                   (--size-mib / 32), one of twice --size-mib plus 3 MiB and a 3 MiB last one.
//                   From the default size up the big entry is over 4 GiB and the last one lies
//                   past 4 GiB, so both need ZIP64 for real; below it the writer is told to use
//                   ZIP64 records for every entry anyway.
// Targets: with 4 processors or more, the extractor unpacks the 2000 files at least 2.5 times
// as fast as the reference and the 70 000 at least twice as fast (medians); on two processors
// it is never slower than one writer. Memory: the peak resident size of this process during an
// extractor run above the resident size just before it (Linux /proc: the kernel's peak and the
// resident size sampled every 10 ms), worst run, below 64 MiB.
// Archives are read once before any timing (warm page cache). Each pair runs --runs times (at
// least 3), who goes first alternating; each run unpacks into a fresh folder, whose content is
// then checked file by file (a digest of every path and every file's bytes) against what the
// reference unpacked, and removed untimed. Rates: best and median run.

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
#include <QThread>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::procStatusKib;
using Bench::resetPeakMemory;
using Bench::warm;

constexpr qint64 FourGiB = 4 * 1024 * MiB;
constexpr double LatenessLimitMs = 50;
constexpr double PeakLimitMib = 64;
constexpr int FewestRuns = 3;

// Map tiles compress to about half; so does this. Only the first `bytes` of the block (rounded
// up to whole words) are filled: a small tile needs no more.
void fill(QByteArray& block, quint64 seed, bool compressible, qint64 bytes)
{
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<quint64*>(block.data());
    const qsizetype wordCount = qsizetype(std::min<qint64>(block.size(), bytes + 7) / 8);
    for (qsizetype i = 0; i < wordCount; ++i) {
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
        // A seed of its own for every block: no two files have the same bytes, so that files
        // swapped or mixed up show in the digest.
        for (qint64 left = f.size; left > 0;) {
            const qint64 n = std::min<qint64>(left, block.size());
            fill(block, seed++, deflate, n);
            if (archive_write_data(zip.get(), block.constData(), size_t(n)) != n)
                return false;
            left -= n;
        }
    }
    return archive_write_close(zip.get()) == ARCHIVE_OK;
}

QList<FileEntry> tiles(int files, qint64 total)
{
    QList<FileEntry> entries;
    const qint64 each = (total / files) & ~qint64(7);
    const int perFolder = files > 5000 ? 500 : 100;
    for (int i = 0; i < files; ++i)
        entries.append({ QStringLiteral("Norvanta Topo/tiles/%1/%2.img").arg(i / perFolder, 3, 10, QLatin1Char('0')).arg(i), each });
    return entries;
}

// Every file's path and bytes, hashed on all processors: a digest of the whole tree.
struct TreeDigest
{
    int files = 0;
    qint64 bytes = 0;
    QByteArray digest;
    bool operator==(const TreeDigest& o) const { return files == o.files && bytes == o.bytes && digest == o.digest; }
};

TreeDigest digestTree(const QString& root)
{
    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    paths.sort();
    std::vector<QByteArray> digests(size_t(paths.size()));
    std::vector<qint64> sizes(size_t(paths.size()), -1);
    std::atomic<qsizetype> next { 0 };
    auto work = [&] {
        QByteArray buffer(4 * MiB, '\0');
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            QFile file(root + QLatin1Char('/') + paths.at(i));
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                continue;
            QCryptographicHash hash(QCryptographicHash::Md5);
            qint64 size = 0;
            for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0; size += n)
                hash.addData(QByteArrayView(buffer.constData(), n));
            digests[size_t(i)] = hash.result();
            sizes[size_t(i)] = size;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(1, QThread::idealThreadCount()); ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    TreeDigest tree;
    QCryptographicHash all(QCryptographicHash::Md5);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        all.addData(paths.at(i).toUtf8());
        all.addData(QByteArray::number(sizes[size_t(i)]));
        all.addData(digests[size_t(i)]);
        ++tree.files;
        tree.bytes += std::max<qint64>(0, sizes[size_t(i)]);
    }
    tree.digest = all.result().toHex();
    return tree;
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
    tar.start(QStringLiteral("bsdtar"), { QStringLiteral("-b"), QStringLiteral("2048"), QStringLiteral("-xf"), archive,
                                          QStringLiteral("-C"), out });
    Timing timing;
    timing.ok = tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    timing.seconds = clock.nsecsElapsed() / 1e9;
    return timing;
}

// A 10 ms timer on this thread measures how late the event loop gets while the extractor runs.
// `writers` 0: the extractor's own choice.
Timing runExtractor(const QString& archive, const QString& out, int writers)
{
    Timing timing;
    // What earlier runs and the digests freed goes back to the system first, or the baseline
    // would hide the run's own peak.
    malloc_trim(0);
    const bool peakReset = resetPeakMemory();
    const qint64 baselineKib = procStatusKib("VmRSS");
    QEventLoop loop;
    QElapsedTimer clock;
    LatenessProbe lateness;
    auto* extractor = new QArchive::DiskExtractor(archive, out, nullptr, false);
    extractor->setWriterCount(writers);
    QObject::connect(extractor, &QArchive::DiskExtractor::finished, [&] {
        timing.ok = true;
        loop.quit();
    });
    QObject::connect(extractor, &QArchive::DiskExtractor::error, [&](short code) {
        std::fprintf(stderr, "extractor error %d: %s\n", code, qPrintable(extractor->errorDetail()));
        loop.quit();
    });
    // VmHWM alone misses memory that is freed without being unmapped (the writers' buffers
    // once the allocator keeps them in its heap), so the resident size is also sampled.
    qint64 sampledKib = baselineKib;
    QTimer sampler;
    sampler.setInterval(LatenessProbe::TickMs);
    QObject::connect(&sampler, &QTimer::timeout, [&] { sampledKib = std::max(sampledKib, procStatusKib("VmRSS")); });
    clock.start();
    lateness.start();
    sampler.start();
    extractor->start();
    loop.exec();
    timing.seconds = clock.nsecsElapsed() / 1e9;
    sampler.stop();
    lateness.stop();
    timing.worstLatenessMs = lateness.worstMs();
    delete extractor;
    const qint64 peakKib = std::max(procStatusKib("VmHWM"), sampledKib);
    if (peakReset && baselineKib >= 0 && peakKib >= 0)
        timing.peakAboveBaselineKib = std::max<qint64>(0, peakKib - baselineKib);
    return timing;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double mibPerSecond(qint64 bytes, double seconds) { return seconds > 0 ? bytes / double(MiB) / seconds : 0; }

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// One row: the extractor against its reference over several runs.
struct Row
{
    const char* bench = "";
    const char* reference = "";
    double sizeMib = 0;
    QList<double> rates;  // MiB/s of each run
    QList<double> referenceRates;
    double ratioMin = -1;  // negative: no target
    double peakMib = -1;
    double lateMs = -1;
    bool verified = false;

    double best() const { return rates.isEmpty() ? 0 : *std::max_element(rates.begin(), rates.end()); }
    double referenceBest() const
    {
        return referenceRates.isEmpty() ? 0 : *std::max_element(referenceRates.begin(), referenceRates.end());
    }
    double ratio() const { return median(referenceRates) > 0 ? median(rates) / median(referenceRates) : 0; }
    // The row as bench/run reads it, with the targets every row shares.
    Bench::Result result() const
    {
        Bench::Result result;
        result.bench = bench;
        result.reference = reference;
        result.sizeMib = sizeMib;
        result.rate = best();
        result.referenceRate = referenceBest();
        result.medianRate = median(rates);
        result.referenceMedianRate = median(referenceRates);
        result.peakMib = peakMib;
        result.latenessMs = lateMs;
        result.ratioMin = ratioMin;
        result.peakMaxMib = PeakLimitMib;
        result.latenessMaxMs = LatenessLimitMs;
        result.verified = verified;
        return result;
    }
    bool met() const { return result().met(); }
    void print() const
    {
        result().print();
        std::fflush(stdout);
    }
};

// The two sides of a row: what runs, and where its output goes.
struct Contender
{
    QString name;
    std::function<Timing(const QString& out)> run;
    bool ours = false;
};

// Runs both sides `runs` times, who goes first alternating, checks every output against the
// first reference output and records rates, worst lateness and worst memory of our side.
Row compare(const char* bench, const char* reference, const QString& title, const QString& archive, const QString& work,
            qint64 bytes, int runs, double ratioMin, const Contender& ours, const Contender& theirs)
{
    Row row;
    row.bench = bench;
    row.reference = reference;
    row.sizeMib = bytes / double(MiB);
    row.ratioMin = ratioMin;
    warm(archive);
    std::printf("%s (%.0f MiB unpacked, %d runs each, %d processors, load %s)\n", qPrintable(title),
                bytes / double(MiB), runs, QThread::idealThreadCount(), qPrintable(loadAverage()));
    TreeDigest expected;
    bool same = true;
    double worstLateness = 0;
    qint64 worstPeakKib = 0;
    bool peakKnown = true;
    for (int run = 0; run < runs; ++run) {
        const Contender* order[2] = { &theirs, &ours };
        if (run % 2)
            std::swap(order[0], order[1]);
        for (const Contender* side : order) {
            const QString out = work + QStringLiteral("/out-") + QString::number(run);
            const Timing t = side->run(out);
            const TreeDigest tree = digestTree(out);
            QDir(out).removeRecursively();
            if (!t.ok) {
                std::printf("  %s failed in run %d\n", qPrintable(side->name), run + 1);
                return row;
            }
            if (expected.digest.isEmpty())
                expected = tree;
            else if (!(tree == expected)) {
                std::printf("  MISMATCH in run %d: %s gave %d files / %lld bytes, digest %s; expected %d / %lld, %s\n",
                            run + 1, qPrintable(side->name), tree.files, static_cast<long long>(tree.bytes),
                            tree.digest.constData(), expected.files, static_cast<long long>(expected.bytes),
                            expected.digest.constData());
                same = false;
            }
            const double rate = mibPerSecond(bytes, t.seconds);
            std::printf("  run %d  %-22s %8.1f MiB/s  (%.2f s)\n", run + 1, qPrintable(side->name), rate, t.seconds);
            if (side->ours) {
                row.rates.append(rate);
                worstLateness = std::max(worstLateness, t.worstLatenessMs);
                worstPeakKib = std::max(worstPeakKib, t.peakAboveBaselineKib);
                peakKnown = peakKnown && t.peakAboveBaselineKib >= 0;
            } else {
                row.referenceRates.append(rate);
            }
        }
    }
    row.lateMs = worstLateness;
    row.peakMib = peakKnown ? worstPeakKib / 1024.0 : -1;
    row.verified = same && expected.files > 0;
    std::printf("  %s: best %.1f, median %.1f MiB/s; %s: best %.1f, median %.1f MiB/s\n", qPrintable(ours.name),
                row.best(), median(row.rates), qPrintable(theirs.name), row.referenceBest(), median(row.referenceRates));
    std::printf("  ratio of medians %.2f (target %s), worst timer lateness %.1f ms (limit %.0f), peak memory above "
                "baseline %.1f MiB (limit %.0f), every file's content %s (%d files, digest %s)\n",
                row.ratio(), ratioMin < 0 ? "none" : qPrintable(QString::number(ratioMin, 'f', 2)), row.lateMs, LatenessLimitMs,
                row.peakMib, PeakLimitMib, row.verified ? "the same" : "NOT the same", expected.files,
                expected.digest.constData());
    return row;
}

// `ours`: the side the row is about (its rates, lateness and memory), else the reference.
Contender extractor(const QString& archive, int writers, const QString& name, bool ours = true)
{
    return { name, [archive, writers](const QString& out) { return runExtractor(archive, out, writers); }, ours };
}

Contender bsdtar(const QString& archive)
{
    return { QStringLiteral("bsdtar -b 2048 -xf"), [archive](const QString& out) { return runBsdtar(archive, out); }, false };
}

// The archive's last two entries come out whole: at the default size the one before last is
// over 4 GiB long and the last one lies past 4 GiB.
bool checkBigArchive(const QString& archive, const QString& work, qint64 hugeSize, qint64 lastSize)
{
    const QString out = work + QStringLiteral("/big-out");
    const Timing t = runExtractor(archive, out, 0);
    QFile last(out + QStringLiteral("/Norvanta Big/last.img"));
    const bool ok = t.ok && QFileInfo(out + QStringLiteral("/Norvanta Big/huge.img")).size() == hugeSize
        && last.open(QIODevice::ReadOnly) && last.size() == lastSize;
    QDir(out).removeRecursively();
    return ok;
}

// The two-processor row, run by a copy of this program under taskset.
int runPinned(const QString& archive, const QString& work, qint64 bytes, int runs)
{
    const QString cpus = QString::number(QThread::idealThreadCount());
    const Row row = compare("extract-2cores", "extractor-1-writer",
                            QStringLiteral("Deflated ZIP on two processors (taskset -c 0,1)"), archive, work, bytes, runs,
                            1.0, extractor(archive, 0, QStringLiteral("extractor (") + cpus + QStringLiteral(" seen)")),
                            extractor(archive, 1, QStringLiteral("extractor, 1 writer"), false));
    row.print();
    return row.met() ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files in the first archive."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption manyOption(QStringLiteral("many-files"), QStringLiteral("Files in the second archive."), QStringLiteral("N"), QStringLiteral("70000"));
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("Unpacked size."), QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each side (at least 3)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Working folder."), QStringLiteral("PATH"));
    const QCommandLineOption noBigOption(QStringLiteral("no-big"), QStringLiteral("Skip the stored ZIP64 archive."));
    const QCommandLineOption noPinnedOption(QStringLiteral("no-pinned"), QStringLiteral("Skip the two-processor row."));
    // Internal: the two-processor row on an archive already written.
    const QCommandLineOption pinnedOption(QStringLiteral("pinned-archive"), QStringLiteral("(internal)"), QStringLiteral("PATH"));
    const QCommandLineOption bytesOption(QStringLiteral("pinned-bytes"), QStringLiteral("(internal)"), QStringLiteral("N"));
    parser.addOptions({ filesOption, manyOption, sizeOption, runsOption, dirOption, noBigOption, noPinnedOption,
                        pinnedOption, bytesOption });
    parser.process(app);

    const int files = std::max(1, parser.value(filesOption).toInt());
    const int manyFiles = std::max(1, parser.value(manyOption).toInt());
    const qint64 total = std::max<qint64>(1, parser.value(sizeOption).toLongLong()) * MiB;
    const int runs = std::max(FewestRuns, parser.value(runsOption).toInt());
    QTemporaryDir temporary(parser.isSet(dirOption) ? parser.value(dirOption) + QStringLiteral("/bench_extract-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/bench_extract-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no working folder\n");
        return 2;
    }
    const QString work = temporary.path();
    if (parser.isSet(pinnedOption))
        return runPinned(parser.value(pinnedOption), work, parser.value(bytesOption).toLongLong(), runs);

    // On fewer than four processors no speed-up is asked for beside the reference; the
    // two-processor row then holds the target.
    const bool manyProcessors = QThread::idealThreadCount() >= 4;
    bool met = true;
    bool ran = true;
    QElapsedTimer clock;

    {
        const QList<FileEntry> entries = tiles(files, total);
        const qint64 bytes = entries.first().size * entries.size();
        const QString archive = work + QStringLiteral("/map_file.zip");
        clock.start();
        if (!writeArchive(archive, entries, true)) {
            std::fprintf(stderr, "could not write the archive\n");
            return 2;
        }
        std::printf("archive written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0, QFileInfo(archive).size() / double(MiB));
        const Row row = compare("extract", "bsdtar-b2048", QStringLiteral("Deflated ZIP, %1 files").arg(files), archive,
                                work, bytes, runs, manyProcessors ? 2.5 : -1, extractor(archive, 0, QStringLiteral("extractor")),
                                bsdtar(archive));
        row.print();
        met = met && row.met();

        if (!parser.isSet(noPinnedOption)) {
            std::fflush(stdout);
            QProcess pinned;
            pinned.setProcessChannelMode(QProcess::ForwardedChannels);
            pinned.start(QStringLiteral("taskset"),
                         { QStringLiteral("-c"), QStringLiteral("0,1"), QCoreApplication::applicationFilePath(),
                           QStringLiteral("--pinned-archive"), archive, QStringLiteral("--pinned-bytes"),
                           QString::number(bytes), QStringLiteral("--runs"), QString::number(runs),
                           QStringLiteral("--dir"), work });
            const bool finished = pinned.waitForFinished(-1) && pinned.exitStatus() == QProcess::NormalExit;
            if (!finished || pinned.exitCode() > 1) {
                std::printf("the two-processor row did not run (taskset missing?)\n");
                ran = false;
            }
            met = met && finished && pinned.exitCode() == 0;
        }
        QFile::remove(archive);
    }

    {
        const QList<FileEntry> entries = tiles(manyFiles, total);
        const qint64 bytes = entries.first().size * entries.size();
        const QString archive = work + QStringLiteral("/many_files.zip");
        clock.restart();
        if (!writeArchive(archive, entries, true)) {
            std::fprintf(stderr, "could not write the archive of many files\n");
            return 2;
        }
        std::printf("archive of many files written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0,
                    QFileInfo(archive).size() / double(MiB));
        const Row row = compare(manyFiles == 70000 ? "extract-70k" : "extract-many", "bsdtar-b2048",
                                QStringLiteral("Deflated ZIP, %1 files").arg(manyFiles), archive, work, bytes, runs,
                                manyProcessors ? 2.0 : -1, extractor(archive, 0, QStringLiteral("extractor")),
                                bsdtar(archive));
        row.print();
        met = met && row.met();
        QFile::remove(archive);
    }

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
        // Three files, one of them most of the bytes: no writing side by side to speak of, and
        // stored data costs its copying alone, so only not falling far behind is asked.
        Row row = compare("extract-zip64", "bsdtar-b2048", title, big, work, bigBytes, runs, 0.8,
                          extractor(big, 0, QStringLiteral("extractor")), bsdtar(big));
        const bool bigOk = checkBigArchive(big, work, hugeSize, lastSize);
        std::printf("  %s unpacked whole: %s\n", crossesFourGiB ? "entries past 4 GiB" : "last entries", bigOk ? "yes" : "NO");
        row.verified = row.verified && bigOk;
        row.print();
        met = met && row.met();
    }
    if (!ran)
        return 2;
    return met ? 0 : 1;
}
