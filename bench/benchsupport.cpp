#include "benchsupport.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace Bench {

bool writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937_64 random(20240229);
    std::vector<quint64> block(4 * MiB / sizeof(quint64));
    for (qint64 written = 0; written < size;) {
        for (quint64& word : block)
            word = random();
        const qint64 length = std::min<qint64>(size - written, qint64(block.size() * sizeof(quint64)));
        if (file.write(reinterpret_cast<const char*>(block.data()), length) != length)
            return false;
        written += length;
    }
    return file.flush();
}

void warm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const auto buffer = std::make_unique<char[]>(4 * MiB);
    while (file.read(buffer.get(), 4 * MiB) > 0) {
    }
}

qint64 procStatusKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}
