#pragma once

#include <QString>

// A file that cannot be deleted, even by root: made immutable where the file system and the
// process's rights allow it, else (for a user without those rights) kept by a read-only folder.
// Everything is undone when the object goes, so the test's temporary folder can be removed.
class ProtectedFile
{
public:
    // Creates `path` (its folder must exist) and protects it.
    explicit ProtectedFile(const QString& path);
    ~ProtectedFile();
    ProtectedFile(const ProtectedFile&) = delete;
    ProtectedFile& operator=(const ProtectedFile&) = delete;

    // False when neither way works here; the test should then skip.
    bool isProtected() const { return m_immutable || m_readOnlyFolder; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_readOnlyFolder = false;
};
