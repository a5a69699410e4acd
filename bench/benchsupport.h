#pragma once

#include <QString>
#include <QtGlobal>

// What the benchmarks share: their test files and the process's memory readings.
namespace Bench {

constexpr qint64 MiB = 1024 * 1024;

// A file of `size` pseudo-random bytes (the same bytes on every run).
bool writeFile(const QString& path, qint64 size);
// Reads a file once so that it sits in the page cache for every reader that follows.
void warm(const QString& path);
// A field of /proc/self/status in KiB (VmRSS, VmHWM), -1 when unknown.
qint64 procStatusKib(const char* field);
// Makes VmHWM restart from the current resident size; false where the system does not allow it.
bool resetPeakMemory();

}
