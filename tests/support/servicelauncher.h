#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// Runs cartavolta-service over a catalogue on a free loopback port for one test, and reads
// back what it logged and what reports it recorded.
class ServiceLauncher : public QObject
{
    Q_OBJECT

public:
    explicit ServiceLauncher(const QString& cataloguePath, QObject* parent = nullptr);
    ~ServiceLauncher() override; // stops the service

    void setExtraArguments(const QStringList& args); // e.g. {"--delay", "/api/v2/info.xml=6000"}
    bool start(int timeoutMs = 10000);                // waits for the "listening" line
    void stop();
    // The last stop() found the service ending by itself on SIGTERM with status 0: not killed,
    // not crashed, no sanitizer report.
    bool stoppedCleanly() const { return m_stoppedCleanly; }

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QUrl rootUrl() const;    // http://127.0.0.1:PORT/
    QUrl serviceUrl() const; // http://127.0.0.1:PORT/api/v2/
    // Points the wizard of this process here: CARTAVOLTA_SERVICE_URL and CARTAVOLTA_SITE_URL.
    void pointWizardHere() const;

    struct Report
    {
        QString action;
        QString productKey;
        QMap<QString, QString> values; // every query item, action and product_key included
        QString remoteAddress;         // the client as the service saw it
    };
    QList<Report> reports() const; // from the service's SQLite database, oldest first
    QStringList logLines() const;  // its stdout lines so far

    QString databasePath() const;
    static QString serviceBinary();

private:
    void readOutput() const;

    QString m_cataloguePath;
    QStringList m_extraArguments;
    mutable QProcess m_process;
    mutable QByteArray m_partialLine;
    mutable QStringList m_lines;
    QString m_scheme = QStringLiteral("http");
    quint16 m_port = 0;
    bool m_stoppedCleanly = false;
};
