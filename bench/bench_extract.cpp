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
//   extract-70k-minimal  the same archive against a minimal extractor over zlib on as many
//                   threads as processors (plan from the central directory, folders first, raw
//                   inflate, CRC-32 checked, open/write/close): what inflating and creating the
//                   files cost.
//   extract-70k-2cores  the same archive on two processors (taskset -c 0,1), the extractor as
//                   it chooses against bsdtar there.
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
// it is never slower than one writer. On all processors it needs at most 1.3 times the minimal
// extractor's time for the 70 000 files (ratio >= 0.77), and on two processors it unpacks them at
// least twice as fast as bsdtar. Memory: the peak resident size of this process during an
// extractor run above the resident size just before it (Linux /proc: the kernel's peak and the
// resident size sampled every 10 ms), worst run, below 64 MiB.
// Archives are read once before any timing (warm page cache). Each pair runs --runs times (at
// least 3), who goes first alternating; each run unpacks into a fresh folder, whose content is
// then checked file by file (a digest of every path and every file's bytes) against what the
// reference unpacked, and removed untimed. Rates: best and median run.

#include "transfer/centraldirectory.h"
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
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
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

// The least any extractor of these archives has to do: the plan from the central directory, the
// folders made first, then `threads` threads, each a run of the entries, each one inflated raw
// from the mapped archive, its CRC-32 checked and written with open/write/close. No times, no
// permissions, no checks of names: what is left is what inflating and creating files cost.
Timing runMinimalExtractor(const QString& archivePath, const QString& out, int threads)
{
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return timing;
    const std::optional<QArchive::CentralDirectory> directory = QArchive::readCentralDirectory(file);
    if (!directory)
        return timing;
    const qint64 size = file.size();
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY);
    if (fd < 0)
        return timing;
    void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return timing;
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    auto le16 = [bytes](qint64 at) { return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8; };
    auto le32 = [&](qint64 at) { return le16(at) | le16(at + 2) << 16; };

    struct Item
    {
        std::string path;
        qint64 data = 0;  // the entry's first byte of data
        qint64 end = 0;  // where the next entry (or the directory) begins
        qint64 size = 0;
        quint32 crc = 0;
        bool deflated = true;
    };
    std::vector<Item> items;
    std::set<std::string> folders;
    const std::string root = QFile::encodeName(out).toStdString();
    for (const QArchive::CentralRecord& record : directory->records) {
        if (record.name.endsWith('/'))
            continue;
        const qint64 local = record.localHeader;
        Item item;
        item.path = root + '/' + record.name.toStdString();
        item.data = local + 30 + le16(local + 26) + le16(local + 28);
        item.size = record.uncompressedSize;
        item.crc = le32(record.position + 16);
        item.deflated = le16(record.position + 10) == 8;
        for (size_t slash = item.path.find('/', root.size() + 1); slash != std::string::npos;
             slash = item.path.find('/', slash + 1))
            folders.insert(item.path.substr(0, slash));
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.data < b.data; });
    for (size_t i = 0; i < items.size(); ++i)
        items[i].end = i + 1 < items.size() ? items[i + 1].data : directory->offset;
    ::mkdir(root.c_str(), 0755);
    for (const std::string& folder : folders)  // in order: every parent before its children
        ::mkdir(folder.c_str(), 0755);

    // Each thread a run of neighbouring entries: its files mostly in folders of their own, so the
    // threads do not queue on one folder's lock.
    const size_t threadCount = size_t(std::max(1, threads));
    std::atomic<bool> failed { false };
    auto work = [&](size_t first, size_t last) {
        z_stream stream {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            failed = true;
            return;
        }
        std::vector<unsigned char> buffer(1 << 20);
        for (size_t i = first; i < last && !failed; ++i) {
            const Item& item = items[i];
            const int outFd = ::open(item.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (outFd < 0) {
                failed = true;
                break;
            }
            uLong crc = crc32(0, nullptr, 0);
            qint64 written = 0;
            bool ok = true;
            if (item.deflated) {
                inflateReset(&stream);
                stream.next_in = const_cast<unsigned char*>(bytes + item.data);
                stream.avail_in = uInt(item.end - item.data);
                int status = Z_OK;
                while (ok && status != Z_STREAM_END) {
                    stream.next_out = buffer.data();
                    stream.avail_out = uInt(buffer.size());
                    status = inflate(&stream, Z_NO_FLUSH);
                    if (status != Z_OK && status != Z_STREAM_END) {
                        ok = false;
                        break;
                    }
                    const size_t n = buffer.size() - stream.avail_out;
                    crc = crc32(crc, buffer.data(), uInt(n));
                    ok = ::write(outFd, buffer.data(), n) == ssize_t(n);
                    written += qint64(n);
                }
            } else {
                for (qint64 at = item.data; ok && at < item.data + item.size;) {
                    const size_t n = size_t(std::min<qint64>(qint64(buffer.size()), item.data + item.size - at));
                    crc = crc32(crc, bytes + at, uInt(n));
                    ok = ::write(outFd, bytes + at, n) == ssize_t(n);
                    at += qint64(n);
                    written += qint64(n);
                }
            }
            ok = ::close(outFd) == 0 && ok;
            if (!ok || written != item.size || crc != item.crc) {
                std::fprintf(stderr, "minimal extractor: %s %s\n", item.path.c_str(), ok ? "bad size or CRC" : "failed");
                failed = true;
            }
        }
        inflateEnd(&stream);
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i < threadCount; ++i)
        workers.emplace_back(work, i * items.size() / threadCount, (i + 1) * items.size() / threadCount);
    for (std::thread& worker : workers)
        worker.join();
    ::munmap(mapped, size_t(size));
    timing.seconds = clock.nsecsElapsed() / 1e9;
    timing.ok = !failed;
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

Contender minimalExtractor(const QString& archive, int threads)
{
    return { QStringLiteral("minimal, %1 threads").arg(threads),
             [archive, threads](const QString& out) { return runMinimalExtractor(archive, out, threads); }, false };
}

// The two-processor rows, run by a copy of this program under taskset: on the 2000 files the
// extractor as it chooses against itself with one writer; on the many files (`againstBsdtar`)
// against bsdtar on the same two processors.
int runPinned(const QString& archive, const QString& work, qint64 bytes, int runs, bool againstBsdtar, int manyFiles)
{
    const QString cpus = QString::number(QThread::idealThreadCount());
    const Contender ours = extractor(archive, 0, QStringLiteral("extractor (") + cpus + QStringLiteral(" seen)"));
    const Row row = againstBsdtar
        ? compare(manyFiles == 70000 ? "extract-70k-2cores" : "extract-many-2cores", "bsdtar-b2048",
                  QStringLiteral("Deflated ZIP of many files on two processors (taskset -c 0,1)"), archive, work, bytes,
                  runs, 2.0, ours, bsdtar(archive))
        : compare("extract-2cores", "extractor-1-writer", QStringLiteral("Deflated ZIP on two processors (taskset -c 0,1)"),
                  archive, work, bytes, runs, 1.0, ours, extractor(archive, 1, QStringLiteral("extractor, 1 writer"), false));
    row.print();
    return row.met() ? 0 : 1;
}

// Runs the two-processor row on `archive` in a copy of this program under taskset; false when
// that copy could not run at all.
bool runPinnedCopy(const QString& archive, qint64 bytes, int runs, const QString& work, bool againstBsdtar, int manyFiles,
                   bool* met)
{
    std::fflush(stdout);
    QProcess pinned;
    pinned.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments { QStringLiteral("-c"), QStringLiteral("0,1"), QCoreApplication::applicationFilePath(),
                            QStringLiteral("--pinned-archive"), archive, QStringLiteral("--pinned-bytes"),
                            QString::number(bytes), QStringLiteral("--runs"), QString::number(runs),
                            QStringLiteral("--dir"), work };
    if (againstBsdtar)
        arguments << QStringLiteral("--pinned-against-bsdtar") << QStringLiteral("--many-files") << QString::number(manyFiles);
    pinned.start(QStringLiteral("taskset"), arguments);
    const bool finished = pinned.waitForFinished(-1) && pinned.exitStatus() == QProcess::NormalExit;
    *met = *met && finished && pinned.exitCode() == 0;
    if (!finished || pinned.exitCode() > 1) {
        std::printf("the two-processor row did not run (taskset missing?)\n");
        return false;
    }
    return true;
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
    const QCommandLineOption againstBsdtarOption(QStringLiteral("pinned-against-bsdtar"), QStringLiteral("(internal)"));
    parser.addOptions({ filesOption, manyOption, sizeOption, runsOption, dirOption, noBigOption, noPinnedOption,
                        pinnedOption, bytesOption, againstBsdtarOption });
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
        return runPinned(parser.value(pinnedOption), work, parser.value(bytesOption).toLongLong(), runs,
                         parser.isSet(againstBsdtarOption), manyFiles);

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

        if (!parser.isSet(noPinnedOption))
            ran = runPinnedCopy(archive, bytes, runs, work, false, 0, &met) && ran;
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

        // Against what inflating and creating the files costs on as many threads as processors.
        const int threads = std::max(1, QThread::idealThreadCount());
        const Row minimal = compare(manyFiles == 70000 ? "extract-70k-minimal" : "extract-many-minimal", "minimal-extractor",
                                    QStringLiteral("Deflated ZIP, %1 files, against a minimal extractor").arg(manyFiles),
                                    archive, work, bytes, runs, 1 / 1.3, extractor(archive, 0, QStringLiteral("extractor")),
                                    minimalExtractor(archive, threads));
        minimal.print();
        met = met && minimal.met();

        if (!parser.isSet(noPinnedOption))
            ran = runPinnedCopy(archive, bytes, runs, work, true, manyFiles, &met) && ran;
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
