#pragma once

#include <QString>

// A file that cannot be deleted, even by root: made immutable where the file system and the
// process's rights allow it. A read-only folder is no such protection: the program's removal
// gives its owner the write permission back. Without the right to set the immutable flag
// nothing protects the file, and isProtected() says so.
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
    bool isProtected() const { return m_immutable; }

private:
    QString m_path;
    bool m_immutable = false;
};
