#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The wizard's own version against the vendor's version document: whether this version must be
// replaced, a newer one is offered, or nothing is to be said. Any failure of the check (no
// network, an HTTP error, the deadline, a document that cannot be read) says nothing, so that the
// owner goes on. What to ask the owner is the caller's.
class AppVersionCheck : public QObject
{
    Q_OBJECT

public:
    enum class Verdict {
        NothingToSay,
        UpdateAvailable,
        UpdateRequired,
    };

    struct Outcome
    {
        Verdict verdict = Verdict::NothingToSay;
        // The newest version as the document gives it (plain text, not markup); may be empty
        // when an update is required.
        QString current;
        // Where the new version is downloaded: the document's web address, else the vendor's page.
        QUrl downloadPage;
    };

    explicit AppVersionCheck(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~AppVersionCheck() override;

    // Asks for the document; finished() follows once, whatever happens, and outcome() then says
    // what came of it.
    void start();
    const Outcome& outcome() const;

    // The verdict on version `running` from the document `body` (empty when nothing came).
    static Outcome judge(const QByteArray& body, const QString& running);

signals:
    void finished();

private:
    void onReplyFinished();

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    Outcome m_outcome;
};
