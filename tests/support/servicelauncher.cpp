/*
 * Runs the service as a child process on a port the system picks, then learns that port from the
 * first line the child prints. start() has to succeed before the URLs or pointWizardHere() mean
 * anything, because it fills in the scheme and port they are built from. Output goes through
 * readOutput(), which both the process signal and direct calls use to collect complete lines.
 * Recorded reports take another way: they are read from the SQLite file at databasePath(), which
 * start() also hands to the child.
 */
#include "servicelauncher.h"

#include "childprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

ServiceLauncher::ServiceLauncher(const QString& cataloguePath, QObject* parent)
    : QObject(parent)
    , m_cataloguePath(cataloguePath)
{
    // A test that crashes takes its service with it.
    ChildProcess::endsWithThisProcess(m_process);
    // Errors of the service show up in the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Keep reading while the test runs an event loop, so a chatty service never blocks on the pipe.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
}

ServiceLauncher::~ServiceLauncher()
{
    stop();
}

// Set these before start(): a running service keeps its old arguments, while databasePath()
// follows the new ones at once.
void ServiceLauncher::setExtraArguments(const QStringList& args)
{
    m_extraArguments = args;
}

// The environment variable wins over the path compiled in; the build folder is used only when
// neither is set.
QString ServiceLauncher::serviceBinary()
{
    const QByteArray fromEnvironment = qgetenv("CARTAVOLTA_SERVICE_BINARY");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
#ifdef CARTAVOLTA_SERVICE_BINARY
    return QStringLiteral(CARTAVOLTA_SERVICE_BINARY);
#else
    return QString::fromLocal8Bit(qgetenv("CARTAVOLTA_BUILD_DIR")) + QStringLiteral("/service/cartavolta-service");
#endif
}

QString ServiceLauncher::databasePath() const
{
    const int at = m_extraArguments.indexOf(QStringLiteral("--database"));
    if (at >= 0 && at + 1 < m_extraArguments.size())
        return m_extraArguments.at(at + 1);
    return m_cataloguePath + QStringLiteral("/reports.sqlite");
}

bool ServiceLauncher::start(int timeoutMs)
{
    stop();
    // Cleared after stop(), which still collects the old run's last output; a leftover line would
    // be taken for the new run's first.
    m_lines.clear();
    m_partialLine.clear();
    QStringList args {QStringLiteral("--catalogue"), m_cataloguePath, QStringLiteral("--listen"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")};
    // Names the default file explicitly, so the service writes where reports() looks.
    if (!m_extraArguments.contains(QStringLiteral("--database")))
        args << QStringLiteral("--database") << databasePath();
    m_process.start(serviceBinary(), args + m_extraArguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        qWarning("ServiceLauncher: cannot start %s: %s", qPrintable(serviceBinary()),
                 qPrintable(m_process.errorString()));
        return false;
    }
    // A first line ending in ":40213/" gives port 40213; a first line of another form ends the
    // wait as a failure.
    static const QRegularExpression listening(QStringLiteral("^listening on (https?)://127\\.0\\.0\\.1:(\\d+)/$"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        readOutput();
        if (!m_lines.isEmpty()) {
            const QRegularExpressionMatch match = listening.match(m_lines.first());
            if (!match.hasMatch())
                break;
            m_scheme = match.captured(1);
            m_port = static_cast<quint16>(match.captured(2).toUInt());
            return true;
        }
        if (m_process.state() != QProcess::Running)
            break;
        // The deadline may pass after the loop's check, so the wait is kept to at least 1 ms.
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    qWarning("ServiceLauncher: the service did not report its port (first line: %s)",
             qPrintable(m_lines.value(0)));
    stop();
    return false;
}

// Asks the process to end, waits up to 5 seconds, then kills it. With no process running, the
// earlier stoppedCleanly() result stays.
void ServiceLauncher::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_stoppedCleanly = m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
                           && m_process.exitCode() == 0;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    readOutput();
    m_port = 0;
}

QUrl ServiceLauncher::rootUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_port));
}

QUrl ServiceLauncher::serviceUrl() const
{
    return rootUrl().resolved(QUrl(QStringLiteral("api/v2/")));
}

void ServiceLauncher::pointWizardHere() const
{
    QString site = rootUrl().toString();
    // Drops the root's trailing slash, so the site address ends with the port.
    site.chop(1);
    qputenv("CARTAVOLTA_SERVICE_URL", serviceUrl().toString().toUtf8());
    qputenv("CARTAVOLTA_SITE_URL", site.toUtf8());
}

void ServiceLauncher::readOutput() const
{
    if (m_process.isOpen())
        m_partialLine += m_process.readAllStandardOutput();
    int newline;
    // Splits bytes before decoding, so a UTF-8 character cut between two reads stays whole.
    // "ab\ncd" yields the line "ab" and keeps "cd" for the next read.
    while ((newline = m_partialLine.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partialLine.left(newline));
        m_partialLine.remove(0, newline + 1);
    }
}

QStringList ServiceLauncher::logLines() const
{
    readOutput();
    return m_lines;
}

QList<ServiceLauncher::Report> ServiceLauncher::reports() const
{
    QList<Report> reports;
    if (!QFileInfo::exists(databasePath()))
        return reports;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        qWarning("ServiceLauncher: cannot open %s", qPrintable(databasePath()));
        // SQLite usually hands out a handle even when opening fails, so it is closed here too.
        sqlite3_close(db);
        return reports;
    }
    sqlite3_busy_timeout(db, 5000);
    auto text = [](sqlite3_stmt* statement, int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    };
    sqlite3_stmt* statement = nullptr;
    // The left join keeps reports without values, and ordering by id keeps a report's rows
    // together for the loop below.
    const char* sql = "SELECT r.id, r.action, r.product_key, v.name, v.value, r.remote_address FROM reports r"
                      " LEFT JOIN report_values v ON v.report_id = r.id ORDER BY r.id, v.position";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_int64 currentId = -1;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const sqlite3_int64 id = sqlite3_column_int64(statement, 0);
            // Rows with ids 1, 1, 2 make two reports, the first collecting the values of two rows.
            // A repeated name keeps the value with the highest position.
            if (id != currentId) {
                reports.append(Report {text(statement, 1), text(statement, 2), {}, text(statement, 5)});
                currentId = id;
            }
            if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
                reports.last().values.insert(text(statement, 3), text(statement, 4));
        }
    }
    // Finalized before closing, since sqlite3_close() refuses while a statement is open; after a
    // failed prepare the pointer is null and this does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return reports;
}
