// cartavolta-service: the stand-in for the map vendor's web service and web site.
#include "catalogue.h"
#include "reportstore.h"
#include "requestlog.h"
#include "samplecatalogue.h"
#include "serviceoptions.h"
#include "vendorservice.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

std::unique_ptr<httplib::Server> makeServer(const ServiceOptions& options)
{
    if (!options.useTls())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(), options.keyFile.c_str());
}

// SIGTERM and SIGINT stop the server from a thread of its own: stop() is not safe to call
// from a signal handler.
void stopOnTerminationSignals(httplib::Server& server)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // inherited by every thread created later
    std::thread([signals, &server] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
        // Stopping joins the workers, and one may sit in a --delay; every accepted report is
        // already committed and every log line flushed, so do not wait for it long.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::_Exit(0);
    }).detach();
}

int serve(const ServiceOptions& options)
{
    if (!std::filesystem::is_directory(options.catalogue)) {
        std::fprintf(stderr, "cartavolta-service: no catalogue folder at %s\n", options.catalogue.c_str());
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up mid-download is no reason to die

    ReportStore reports;
    std::string error;
    if (!reports.open(options.databasePath(), error)) {
        std::fprintf(stderr, "cartavolta-service: %s\n", error.c_str());
        return 1;
    }
    const std::unique_ptr<httplib::Server> server = makeServer(options);
    if (!server->is_valid()) {
        std::fprintf(stderr, "cartavolta-service: cannot use certificate %s with key %s\n",
                     options.certificateFile.c_str(), options.keyFile.c_str());
        return 1;
    }
    const Catalogue catalogue(options.catalogue);
    RequestLog log;
    VendorService service(options, catalogue, reports, log);
    service.installOn(*server);

    int port = options.port;
    if (port == 0)
        port = server->bind_to_any_port(options.listenAddress);
    else if (!server->bind_to_port(options.listenAddress, port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "cartavolta-service: cannot listen on %s port %d\n", options.listenAddress.c_str(),
                     options.port);
        return 1;
    }
    stopOnTerminationSignals(*server);
    const std::string host = options.listenAddress.find(':') != std::string::npos ? "[" + options.listenAddress + "]"
                                                                                   : options.listenAddress;
    // Parents wait for this exact line to learn the port: keep it first and unchanged.
    log.writeLine(std::string("listening on ") + (options.useTls() ? "https" : "http") + "://" + host + ":"
                  + std::to_string(port) + "/");
    server->listen_after_bind();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(ServiceOptions::usage(), stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "generate-sample") {
        if (args.size() != 2) {
            std::fputs(ServiceOptions::usage(), stderr);
            return 2;
        }
        return SampleCatalogue::write(args[1]) ? 0 : 1;
    }
    ServiceOptions options;
    std::string error;
    if (!ServiceOptions::parse(args, options, error)) {
        std::fprintf(stderr, "cartavolta-service: %s\n\n%s", error.c_str(), ServiceOptions::usage());
        return 2;
    }
    return serve(options);
}
