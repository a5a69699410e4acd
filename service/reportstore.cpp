/*
 * Stores each report as one row in reports plus one row per query item in report_values, tied
 * together by the report's id. open must succeed before record is called, as it makes the
 * connection and the tables. record runs under a mutex and inside one transaction, so a failed
 * insert rolls back the whole report. Statement owns the prepared statements, and execute runs the
 * SQL that needs no parameters.
 */
#include "reportstore.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>

namespace {

std::string utcTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second is kept: 1700000000123 ms leaves 123, printed as ".123Z".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Finalizes the statement whatever way the scope is left.
struct Statement
{
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
    bool prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) == SQLITE_OK; }
    void bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy during the call; the temporary from
        // utcTimestamp() is gone before the statement is stepped.
        sqlite3_bind_text(handle, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
};

} // namespace

ReportStore::~ReportStore()
{
    // A failed open can leave a handle behind as well, and it is released here; closing a null
    // handle does nothing.
    sqlite3_close(m_db);
}

bool ReportStore::open(const std::string& path, std::string& error)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open database " + path + ": " + sqlite3_errmsg(m_db);
        return false;
    }
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
    // The chain stops at the first failure, so sqlite3_errmsg below still describes that one.
    const bool ok = execute("PRAGMA synchronous = FULL")
        && execute("CREATE TABLE IF NOT EXISTS reports ("
                   " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " received_at TEXT NOT NULL,"
                   " action TEXT NOT NULL,"
                   " product_key TEXT NOT NULL,"
                   " remote_address TEXT NOT NULL DEFAULT '')")
        && execute("CREATE TABLE IF NOT EXISTS report_values ("
                   " report_id INTEGER NOT NULL REFERENCES reports(id),"
                   " position INTEGER NOT NULL,"
                   " name TEXT NOT NULL,"
                   " value TEXT NOT NULL,"
                   " PRIMARY KEY (report_id, position))");
    if (!ok)
        error = std::string("cannot prepare database ") + path + ": " + sqlite3_errmsg(m_db);
    return ok;
}

bool ReportStore::execute(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ReportStore::record(const std::string& action, const std::string& productKey, const QueryItems& items,
                         const std::string& remoteAddress)
{
    // Threads share one connection, and with it one open transaction and one last insert id, so
    // the lock is held until the transaction has ended.
    std::lock_guard<std::mutex> lock(m_mutex);
    // IMMEDIATE takes the write lock up front, so a busy database shows here, before anything is
    // inserted.
    if (!execute("BEGIN IMMEDIATE"))
        return false;
    // The block below ends before COMMIT or ROLLBACK so that both statements are finalized by
    // then.
    bool ok = false;
    {
        Statement report;
        Statement value;
        if (report.prepare(m_db, "INSERT INTO reports (received_at, action, product_key, remote_address) VALUES (?, ?, ?, ?)")
            && value.prepare(m_db, "INSERT INTO report_values (report_id, position, name, value) VALUES (?, ?, ?, ?)")) {
            report.bind(1, utcTimestamp());
            report.bind(2, action);
            report.bind(3, productKey);
            report.bind(4, remoteAddress);
            ok = sqlite3_step(report.handle) == SQLITE_DONE;
            // Read before the loop, because each insert into report_values changes the last insert
            // id.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
            for (size_t i = 0; ok && i < items.size(); ++i) {
                // A statement that has been stepped accepts new values only after a reset; on the
                // first round this has no effect.
                sqlite3_reset(value.handle);
                sqlite3_bind_int64(value.handle, 1, id);
                sqlite3_bind_int64(value.handle, 2, static_cast<sqlite3_int64>(i));
                value.bind(3, items[i].first);
                value.bind(4, items[i].second);
                ok = sqlite3_step(value.handle) == SQLITE_DONE;
            }
        }
    }
    if (ok)
        return execute("COMMIT");
    execute("ROLLBACK");
    return false;
}
