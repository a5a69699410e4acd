// cartavolta-service: the stand-in for the map vendor's web service and web site.
#include "catalogue.h"
#include "guardedfront.h"
#include "relayedclients.h"
#include "reportstore.h"
#include "requestlog.h"
#include "samplecatalogue.h"
#include "serviceoptions.h"
#include "vendorservice.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// What one client may cost the service. Plain HTTP passes the guarded front first, which bounds
// the request head (size, lines, time to arrive) before the server sees it.
constexpr std::size_t Workers = 64;                // delayed answers hold a worker each
constexpr std::size_t MaxRequestBody = 64 * 1024;  // no route takes a body; a small one is read and dropped
constexpr time_t ReadTimeoutSeconds = 5;           // per read of a request
constexpr time_t KeepAliveTimeoutSeconds = 5;      // idle time between requests (HTTPS)
constexpr std::size_t KeepAliveMaxRequests = 100;  // per connection (HTTPS)
// A client that pauses reading a download (a full buffer, a slow disk) keeps its connection.
constexpr time_t WriteTimeoutSeconds = 60;

std::unique_ptr<httplib::Server> makeServer(const ServiceOptions& options)
{
    std::unique_ptr<httplib::Server> server;
    if (options.useTls())
        server = std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(), options.keyFile.c_str());
    else
        server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(Workers); };
    server->set_read_timeout(ReadTimeoutSeconds);
    server->set_write_timeout(WriteTimeoutSeconds);
    server->set_keep_alive_timeout(KeepAliveTimeoutSeconds);
    server->set_payload_max_length(MaxRequestBody);
    // Behind the front every request needs a connection of its own, so that each one passes the
    // front's check; there is no front for HTTPS (it cannot read the heads).
    server->set_keep_alive_max_count(options.useTls() ? KeepAliveMaxRequests : 1);
    return server;
}

FrontLimits frontLimits()
{
    FrontLimits limits;
    limits.head.maxBytes = 32 * 1024;
    limits.head.maxLines = 100;
    limits.head.deadline = std::chrono::seconds(10);
    limits.maxConnections = 128;
    limits.writeTimeout = std::chrono::seconds(WriteTimeoutSeconds);
    return limits;
}

// SIGTERM and SIGINT stop the service from a thread of its own: stopping is not safe to do
// from a signal handler. The thread only asks serve() to stop; serve() takes the front and the
// server down itself, and not before the watch has been ended: the stop never reaches into
// objects that are already gone.
class TerminationWatch
{
public:
    // Blocks the signals in the calling thread and every thread it creates later.
    TerminationWatch()
    {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    }
    // Ends the watch: a stop that is running finishes first, none begins after.
    ~TerminationWatch()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            if (!m_signalled)
                pthread_kill(m_thread.native_handle(), SIGTERM); // wakes its sigwait
            m_thread.join();
        }
    }
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // From now on a signal runs `stop`, which must make serve() return.
    void start(std::function<void()> stop)
    {
        m_thread = std::thread([this, stop = std::move(stop)] {
            int received = 0;
            sigwait(&m_signals, &received);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_over)
                return;
            m_signalled = true;
            stop();
            // Stopping joins the workers, and one may sit in a --delay; every accepted report is
            // already committed and every log line flushed, so do not wait for it long.
            if (!m_changed.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_over; }))
                std::_Exit(0);
        });
    }

private:
    sigset_t m_signals {};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    std::atomic<bool> m_signalled {false};
    std::thread m_thread;
};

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
    RelayedClients clients;
    VendorService service(options, catalogue, reports, log, clients);
    service.installOn(*server);

    // Plain HTTP: the server listens on a loopback port of its own, the front on the public one.
    std::unique_ptr<GuardedFront> front;
    int serverPort = 0;
    int port = -1;
    if (options.useTls()) {
        if (options.port == 0)
            port = server->bind_to_any_port(options.listenAddress);
        else if (server->bind_to_port(options.listenAddress, options.port))
            port = options.port;
    } else if ((serverPort = server->bind_to_any_port("127.0.0.1")) > 0) {
        front = std::make_unique<GuardedFront>(frontLimits(), clients, log);
        port = front->bind(options.listenAddress, options.port);
        service.setPublicPort(port);
    }
    if (port <= 0) {
        std::fprintf(stderr, "cartavolta-service: cannot listen on %s port %d\n", options.listenAddress.c_str(),
                     options.port);
        return 1;
    }
    // Made after the server and the front, so that it is ended before they go; and before any
    // thread of theirs starts, so that every one of them blocks the signals.
    TerminationWatch termination;
    termination.start([&server, front = front.get()] {
        if (front)
            front->stop();
        server->stop();
    });
    const std::string host = options.listenAddress.find(':') != std::string::npos ? "[" + options.listenAddress + "]"
                                                                                   : options.listenAddress;
    // Parents wait for this exact line to learn the port: keep it first and unchanged.
    log.writeLine(std::string("listening on ") + (options.useTls() ? "https" : "http") + "://" + host + ":"
                  + std::to_string(port) + "/");
    if (!front) {
        server->listen_after_bind();
        return 0;
    }
    std::thread serverThread([&server] { server->listen_after_bind(); });
    front->serve(serverPort);
    server->stop();
    serverThread.join();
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
