#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One wizard per user at a time. The first start holds a lock file in the user's data folder for
// its whole run (a crashed run's lock is stale: its process is gone) and listens on a local
// socket of the user's own; a second start finds the lock taken, asks the first, through the
// socket, to bring its window to the front, and goes without touching anything.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `folder`: where the lock lives; the user's data folder (dataFolder()) when empty.
    explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the user's one wizard (the lock taken, a stale one taken over),
    // and answers the next starts from here on; false when another running wizard holds it.
    bool acquire();

    // Another wizard holds the lock: asks it to bring its window to the front. True when it
    // answered that it did.
    bool askRunningToRaise(int timeoutMs = 5000) const;

    // The user's data folder of the program (also holds the card flow's record of its image).
    static QString dataFolder();
    QString lockFilePath() const;

    // The popup of a second start whose first wizard could not be reached.
    static void tellAlreadyRunning();

signals:
    // A later start asked for this wizard's window.
    void raiseRequested();

private:
    void answer();
    QString serverName() const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
