#pragma once

#include <QList>
#include <QString>
#include <mutex>

namespace QArchive {

// What one extraction changed in its output folder, so that a failed or abandoned run can be
// taken back and leave the folder as it found it. Only what the run made is ever removed: its
// own files, and its own folders when they are empty again; nothing is removed recursively.
// Several writers may record at once; each one's changes keep their order.
class OutputJournal
{
public:
    // Each is recorded just before the change is made, so that a change that fails halfway is
    // still taken back.
    void creatingFolder(const QString& path);
    void creatingFile(const QString& path);
    // A file at `relativePath` below the folder given to setFolder(). The path is kept as given
    // (a string the caller holds anyway is shared, not copied): a run of many thousand files
    // then costs the journal little memory.
    void creatingFileBelow(const QString& relativePath);
    void setFolder(const QString& folder) { m_folder = folder; }
    // A file that was there, renamed to `aside` to make room for the entry of its name.
    void movedAside(const QString& original, const QString& aside);

    // Removes the run's files and folders and moves back what was moved aside, newest first.
    void rollBack();
    // The run succeeded: the files moved aside go.
    void commit();

private:
    enum class Kind { Folder, File, FileBelow, MovedAside };
    struct Change
    {
        Kind kind;
        QString path;
        QString aside;
    };
    std::mutex m_mutex;
    QString m_folder;
    QList<Change> m_changes;
};

}
