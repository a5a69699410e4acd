#pragma once

#include <string>
#include <vector>

// A test hook bound to the requests whose path starts with a prefix.
struct PathRule
{
    std::string pathPrefix;
    int value = 0; // milliseconds for a delay, HTTP status for a failure, bytes a second for a rate
};

// What the command line asks the service to do.
struct ServiceOptions
{
    std::string catalogue;
    std::string database;               // empty: reports.sqlite inside the catalogue
    std::string listenAddress = "127.0.0.1";
    int port = 8080;                    // 0: any free port
    std::string certificateFile;        // both set: HTTPS
    std::string keyFile;
    std::vector<PathRule> delays;       // off unless given
    std::vector<PathRule> failures;     // off unless given
    std::vector<PathRule> rates;        // files sent at most this fast; off unless given

    bool useTls() const { return !certificateFile.empty(); }
    std::string databasePath() const;

    // Parses the arguments after the program name; on failure returns false with a message.
    static bool parse(const std::vector<std::string>& args, ServiceOptions& options, std::string& error);
    static const char* usage();
};

// The first rule whose prefix starts the path, or nullptr.
const PathRule* findRule(const std::vector<PathRule>& rules, const std::string& path);
