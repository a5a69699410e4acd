/*
 * Checks a report against a table that maps each known action to the version keys it needs.
 * problemWith stops at the first problem, in the order unknown action, missing key, malformed
 * number, so the caller gets a single reason.
 */
#include "reportrules.h"

#include <map>

namespace ReportRules {

namespace {

const std::map<std::string, std::vector<std::string>>& requiredVersionKeys()
{
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"update_info_pc", {"pc_version_major", "pc_version_minor", "pc_version_update"}},
        {"transfer_sd", {"sd_version_major", "sd_version_minor", "sd_version_update"}},
        {"update_info_sd", {"sd_version_major", "sd_version_minor", "sd_version_update"}},
    };
    return keys;
}

bool isWholeNumber(const std::string& text)
{
    // Eighteen digits fit in a signed 64-bit integer, whose maximum has nineteen.
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

bool isReportAction(const std::string& action)
{
    return requiredVersionKeys().count(action) != 0;
}

std::string problemWith(const std::string& action, const QueryItems& items)
{
    const auto rule = requiredVersionKeys().find(action);
    if (rule == requiredVersionKeys().end())
        return "Unknown action.";
    for (const std::string& key : rule->second) {
        bool present = false;
        for (const auto& item : items)
            present = present || item.first == key;
        if (!present)
            return "Missing " + key + ".";
    }
    // Goes through all items, not just the required keys: a repeated key must be valid each time,
    // and an sd_version_major in a PC report is checked too.
    for (const auto& item : items)
        if (item.first.find("_version_") != std::string::npos && !isWholeNumber(item.second))
            return "Invalid " + item.first + ".";
    return {};
}

} // namespace ReportRules
