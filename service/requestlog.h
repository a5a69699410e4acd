#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// One line per request on stdout, flushed at once so that a parent process sees it live:
//   <UTC time> <client> "<METHOD> <target>" <status> <body bytes>
// Product keys are secrets of their owners: the log shows only their first two characters.
class RequestLog
{
public:
    void write(const std::string& client, const std::string& method, const std::string& rawTarget, int status,
               std::uint64_t bodyBytes);
    void writeLine(const std::string& line);

    static std::string maskedTarget(const std::string& rawTarget);
    static std::string maskedKey(const std::string& key);

private:
    std::mutex m_mutex;
};
