#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

// Durable record of the reports the service accepted, in SQLite:
//   reports(id, received_at, action, product_key, remote_address)
//   report_values(report_id, position, name, value)   every query item, in request order
// Each report is one transaction, committed before the reply goes out.
class ReportStore
{
public:
    using QueryItems = std::vector<std::pair<std::string, std::string>>;

    ReportStore() = default;
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool open(const std::string& path, std::string& error);
    bool record(const std::string& action, const std::string& productKey, const QueryItems& items,
                const std::string& remoteAddress);

private:
    bool execute(const char* sql);

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};
