/*
 * Turns the command line into a ServiceOptions and finds the path rule that applies to a request.
 * parse reads the arguments as pairs of name and value, checks numbers and rules as it meets them,
 * and checks how options depend on each other after the last one. When it fails, options may
 * already hold earlier values, so use them only after it returned true.
 */
#include "serviceoptions.h"

#include <cstdlib>

namespace {

bool parseInt(const std::string& text, int& value)
{
    // Nine digits at most keep atoi within a 32-bit int. Signs are refused below, so a parsed
    // value is never negative.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return true;
}

// "PREFIX=NUMBER"; the prefix must be a path.
bool parseRule(const std::string& text, PathRule& rule)
{
    // The last equals sign splits the rule, so a prefix may contain others: "/a=b=500" gives
    // "/a=b" and 500.
    const auto equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || text[0] != '/')
        return false;
    rule.pathPrefix = text.substr(0, equals);
    return parseInt(text.substr(equals + 1), rule.value);
}

} // namespace

std::string ServiceOptions::databasePath() const
{
    return database.empty() ? catalogue + "/reports.sqlite" : database;
}

bool ServiceOptions::parse(const std::vector<std::string>& args, ServiceOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves i onto the value, so it may be called only once per option; name still refers to
        // the option itself.
        auto value = [&]() -> std::string { return args[++i]; };
        if (!hasValue) {
            error = "missing value or unknown option: " + name;
            return false;
        }
        if (name == "--catalogue") {
            options.catalogue = value();
        } else if (name == "--database") {
            options.database = value();
        } else if (name == "--listen") {
            options.listenAddress = value();
        } else if (name == "--port") {
            const std::string text = value();
            if (!parseInt(text, options.port) || options.port > 65535) {
                error = "invalid port: " + text;
                return false;
            }
        } else if (name == "--cert") {
            options.certificateFile = value();
        } else if (name == "--key") {
            options.keyFile = value();
        } else if (name == "--delay" || name == "--fail" || name == "--rate") {
            PathRule rule;
            const std::string text = value();
            // parseRule comes first because the range checks need its value. A delay of 0 is
            // accepted, a rate of 0 is not.
            if (!parseRule(text, rule) || (name == "--fail" && (rule.value < 100 || rule.value > 599))
                || (name == "--rate" && rule.value == 0)) {
                error = "invalid rule for " + name + ": " + text;
                return false;
            }
            (name == "--delay" ? options.delays : name == "--fail" ? options.failures : options.rates).push_back(rule);
        } else {
            error = "unknown option: " + name;
            return false;
        }
    }
    if (options.catalogue.empty()) {
        error = "--catalogue is required";
        return false;
    }
    // useTls() looks at the certificate alone, so this check is what guarantees a key beside it.
    if (options.certificateFile.empty() != options.keyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    return true;
}

const char* ServiceOptions::usage()
{
    // The defaults in this text repeat those in ServiceOptions and databasePath(); change them
    // together.
    return "usage:\n"
           "  cartavolta-service --catalogue DIR [--database FILE] [--listen ADDRESS] [--port N]\n"
           "                     [--cert FILE --key FILE] [--delay PATHPREFIX=MS]... [--fail PATHPREFIX=STATUS]...\n"
           "                     [--rate PATHPREFIX=BYTES]...\n"
           "  cartavolta-service generate-sample DIR\n"
           "\n"
           "  --listen ADDRESS          address to listen on (default 127.0.0.1)\n"
           "  --port N                  port (default 8080; 0 picks a free one)\n"
           "  --database FILE           SQLite file of the reports (default DIR/reports.sqlite)\n"
           "  --cert FILE --key FILE    serve HTTPS with this PEM certificate and key\n"
           "  --delay PATHPREFIX=MS     test hook: answer matching requests only after MS milliseconds\n"
           "  --fail PATHPREFIX=STATUS  test hook: answer matching requests with this HTTP status\n"
           "  --rate PATHPREFIX=BYTES   send matching files at most BYTES bytes a second (to watch a download)\n"
           "\n"
           "The first line on stdout is \"listening on http(s)://HOST:PORT/\".\n";
}

// Rules are tried in command-line order, so a narrow prefix must be given before a wider one:
// after "/files/", a rule for "/files/maps/" is never reached. The result points into rules and is
// valid only while that vector is unchanged.
const PathRule* findRule(const std::vector<PathRule>& rules, const std::string& path)
{
    for (const PathRule& rule : rules)
        if (path.compare(0, rule.pathPrefix.size(), rule.pathPrefix) == 0)
            return &rule;
    return nullptr;
}
