#pragma once

#include <string>
#include <utility>
#include <vector>

// What the service demands of the three version reports before it records one.
namespace ReportRules {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

bool isReportAction(const std::string& action);

// Empty when the report is well formed: its version keys are all present and every value
// of a "*_version_*" key is a whole decimal number. Otherwise the reason.
std::string problemWith(const std::string& action, const QueryItems& items);

} // namespace ReportRules
