/*
 * Keeps one list of intended changes, appended to under a mutex, until the run ends in one of two
 * ways. rollBack() walks the list backwards and undoes each entry, while commit() only deletes the
 * files moved aside. Both empty the list, so a second call does nothing.
 */
#include "transfer/outputjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace QArchive {

void OutputJournal::creatingFolder(const QString& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.append({ Kind::Folder, path, {} });
}

void OutputJournal::creatingFile(const QString& path)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.append({ Kind::File, path, {} });
}

void OutputJournal::creatingFileBelow(const QString& relativePath)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.append({ Kind::FileBelow, relativePath, {} });
}

void OutputJournal::movedAside(const QString& original, const QString& aside)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_changes.append({ Kind::MovedAside, original, aside });
}

void OutputJournal::rollBack()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Backwards, so files go before the folder that holds them, and a new file is removed before
    // the old one takes its name back: QFile::rename() does not replace an existing file.
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it) {
        switch (it->kind) {
        case Kind::File:
        case Kind::FileBelow: {
            const QString path = it->kind == Kind::File ? it->path : m_folder + QLatin1Char('/') + it->path;
            const QFileInfo info(path);
            // isFile() follows links and is false for a dangling one, hence the second test.
            if (info.isFile() || info.isSymLink())
                QFile::remove(path);
            break;
        }
        case Kind::Folder:
            QDir().rmdir(it->path);  // only when empty: what someone else put there stays
            break;
        case Kind::MovedAside:
            QFile::rename(it->aside, it->path);
            break;
        }
    }
    m_changes.clear();
}

void OutputJournal::commit()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const Change& change : std::as_const(m_changes)) {
        if (change.kind == Kind::MovedAside)
            QFile::remove(change.aside);
    }
    m_changes.clear();
}

}
