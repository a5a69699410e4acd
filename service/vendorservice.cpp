/*
 * Answers the HTTP requests of the service through handlers registered on an httplib server. A
 * request first passes the test hooks, which may delay it or answer it outright, then goes to the
 * first route that matches, and the logger sees the finished response. API requests are split by
 * their "action" item into product lookups and reports, while documents get their addresses
 * rewritten to the base address of the request at hand. Files are streamed from an open descriptor
 * that the response callbacks share. The handlers capture this object, so it must outlive the
 * server's use of them.
 */
#include "vendorservice.h"

#include "addressrewriter.h"
#include "productkeyfile.h"
#include "reportrules.h"
#include "sitepages.h"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using QueryItems = ReportRules::QueryItems;

// Plus signs become spaces before the percent codes are decoded. The other order would turn an
// encoded plus into a space too: "a+b%2Bc" must give "a b+c".
std::string formDecode(std::string text)
{
    for (char& c : text)
        if (c == '+')
            c = ' ';
    return ProductKeyFile::percentDecode(text);
}

// The query items in the order the client sent them (httplib's own map sorts them).
QueryItems queryItems(const std::string& rawTarget)
{
    QueryItems items;
    const auto question = rawTarget.find('?');
    if (question == std::string::npos)
        return items;
    // For "?a=1&&b&c=x=y" the items are (a, "1"), (b, "") and (c, "x=y"): empty pieces are
    // dropped, a name without "=" gets an empty value, and only the first "=" separates. Repeated
    // names stay as separate items.
    std::stringstream query(rawTarget.substr(question + 1));
    std::string item;
    while (std::getline(query, item, '&')) {
        if (item.empty())
            continue;
        const auto equals = item.find('=');
        items.emplace_back(formDecode(item.substr(0, equals)),
                           equals == std::string::npos ? std::string() : formDecode(item.substr(equals + 1)));
    }
    return items;
}

// When a name is repeated the first value wins. A missing name and an empty value both come back
// as an empty string, so callers cannot tell them apart.
std::string firstValue(const QueryItems& items, const std::string& name)
{
    for (const auto& item : items)
        if (item.first == name)
            return item.second;
    return {};
}

// Only the bare two-letter code counts, in any mix of case; "fr-CA" or an empty language gets the
// English texts.
bool isFrench(const std::string& language)
{
    return language == "FR" || language == "fr" || language == "Fr" || language == "fR";
}

void answerText(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

std::string contentTypeOf(const std::string& path)
{
    // The extension is compared as written, so "map.ZIP" goes out as application/octet-stream, as
    // does a name without a dot.
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension == "zip")
        return "application/zip";
    if (extension == "xml")
        return "application/xml";
    if (extension == "json")
        return "application/json";
    if (extension == "txt")
        return "text/plain; charset=utf-8";
    if (extension == "html")
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// An open file that closes when the last response using it is gone.
struct OpenFile
{
    // -1 means nothing was opened, so the destructor leaves it alone. Share the object by pointer,
    // since each copy would close the same descriptor.
    int descriptor = -1;
    ~OpenFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

// Also the size of the read buffer in answerFile, so no chunk may be larger than this.
constexpr size_t kChunkSize = 256 * 1024;

// Clamps the ranges to the file as HTTP asks; false when none of them can be served.
// httplib itself would read past the end for ranges beyond it.
bool fitRangesToFile(httplib::Ranges& ranges, ssize_t size)
{
    // With a size of 1000, "-1500" becomes the last 1000 bytes, "900-" stays open-ended as (900,
    // -1), "900-2000" becomes (900, 999), and "1000-" is refused because the last byte is number
    // 999.
    for (httplib::Range& range : ranges) {
        if (range.first == -1) { // suffix range "-N"
            if (range.second <= 0)
                return false;
            if (range.second > size)
                range.second = size;
            continue;
        }
        if (range.first >= size || (range.second != -1 && range.second < range.first))
            return false;
        if (range.second >= size)
            range.second = size - 1;
    }
    return true;
}

} // namespace

// The arguments are kept as references, not copied, so all five objects must outlive the service.
VendorService::VendorService(const ServiceOptions& options, const Catalogue& catalogue, ReportStore& reports,
                             RequestLog& log, const RelayedClients& clients)
    : m_options(options)
    , m_catalogue(catalogue)
    , m_reports(reports)
    , m_log(log)
    , m_clients(clients)
{
}

void VendorService::installOn(httplib::Server& server)
{
    // Handled ends the request with the response as the hook filled it in; Unhandled lets it go on
    // to the routes below.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return applyTestHooks(request, response) ? httplib::Server::HandlerResponse::Handled
                                                 : httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib takes the first pattern that matches, in the order of registration. The catch-all
    // for site pages must therefore stay last, or it would swallow the API and the files. HEAD
    // requests run through these GET handlers as well.
    server.Get(R"(/api/v2/?)", [this](const httplib::Request& q, httplib::Response& r) { answerApi(q, r); });
    server.Get(R"(/api/v2/info\.xml)", [this](const httplib::Request& q, httplib::Response& r) { answerVersionDocument(q, r); });
    server.Get(R"(/files/.*)", [this](const httplib::Request& q, httplib::Response& r) { answerFile(q, r); });
    server.Get(R"(.*)", [this](const httplib::Request& q, httplib::Response& r) { answerSitePage(q, r); });
    server.set_logger([this](const httplib::Request& q, const httplib::Response& r) { logRequest(q, r); });
}

bool VendorService::applyTestHooks(const httplib::Request& request, httplib::Response& response)
{
    // The delay comes first, so a path with both rules waits and then fails. The sleep holds up
    // the thread that serves this request.
    if (const PathRule* delay = findRule(m_options.delays, request.path))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay->value));
    // The rule's value is sent as the HTTP status, and returning true keeps the routes from
    // running.
    if (const PathRule* failure = findRule(m_options.failures, request.path)) {
        answerText(response, failure->value, "Error: Simulated failure.");
        return true;
    }
    return false;
}

std::string VendorService::baseAddress(const httplib::Request& request) const
{
    const std::string& host = m_options.listenAddress;
    const std::string fallback = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":"
        + std::to_string(m_publicPort > 0 ? m_publicPort : request.local_port);
    return AddressRewriter::baseFor(m_options.useTls(), request.get_header_value("Host"), fallback);
}

void VendorService::answerApi(const httplib::Request& request, httplib::Response& response)
{
    // The items are parsed from the raw target. A missing product_key reaches the handlers as an
    // empty string, and a missing action ends in the 400 answer.
    const QueryItems items = queryItems(request.target);
    const std::string action = firstValue(items, "action");
    const std::string productKey = firstValue(items, "product_key");
    if (action == "get_info")
        answerProductInfo(request, response, productKey, firstValue(items, "language"));
    else if (ReportRules::isReportAction(action))
        answerReport(request, response, action, productKey);
    else
        answerText(response, 400, "Error: Unknown action.");
}

void VendorService::answerProductInfo(const httplib::Request& request, httplib::Response& response,
                                      const std::string& productKey, const std::string& language)
{
    // Errors go out as 200 with an "Error:" body: that is how the wizard tells them apart.
    const bool french = isFrench(language);
    // A key of which nothing is left after normalizing counts as not given, which gets a different
    // message from a key the catalogue does not have.
    if (ProductKeyFile::normalizedKey(productKey).empty()) {
        answerText(response, 200, french ? "Error: Aucune clé de produit indiquée." : "Error: No product key given.");
        return;
    }
    const std::optional<std::string> product = m_catalogue.productDocument(productKey);
    if (!product) {
        answerText(response, 200, french ? "Error: Clé de produit inconnue." : "Error: Unknown product key.");
        return;
    }
    response.status = 200;
    // The addresses in the body depend on this request, so a cache must not hand the answer to
    // another one.
    response.set_header("Cache-Control", "no-store");
    response.set_content(AddressRewriter(baseAddress(request)).productDocument(*product), "application/json; charset=utf-8");
}

// Checks run from the product to the report's items, and only a report that passes both is
// recorded. Failures here carry a real error status, unlike those of answerProductInfo, and
// success is a 200 without a body.
void VendorService::answerReport(const httplib::Request& request, httplib::Response& response,
                                 const std::string& action, const std::string& productKey)
{
    if (!m_catalogue.knowsProduct(productKey)) {
        answerText(response, 400, "Error: Unknown product key.");
        return;
    }
    const QueryItems items = queryItems(request.target);
    const std::string problem = ReportRules::problemWith(action, items);
    if (!problem.empty()) {
        answerText(response, 400, "Error: " + problem);
        return;
    }
    if (!m_reports.record(action, productKey, items, clientAddress(request))) {
        answerText(response, 500, "Error: The report could not be stored.");
        return;
    }
    response.status = 200;
    response.set_header("Cache-Control", "no-store");
}

void VendorService::answerVersionDocument(const httplib::Request& request, httplib::Response& response)
{
    const std::optional<std::string> document = m_catalogue.versionDocument();
    if (!document) {
        response.status = 404;
        return;
    }
    response.status = 200;
    response.set_header("Cache-Control", "no-store");
    response.set_content(AddressRewriter(baseAddress(request)).text(*document), "application/xml");
}

void VendorService::answerFile(const httplib::Request& request, httplib::Response& response)
{
    static const std::string prefix = "/files/";
    // Without a "?" find returns npos, and substr then takes the whole target. The catalogue gets
    // both this undecoded path and the decoded one.
    const std::string rawPath = request.target.substr(0, request.target.find('?'));
    const std::optional<std::string> path = m_catalogue.resolveFile(request.path.substr(prefix.size()), rawPath);
    auto file = std::make_shared<OpenFile>();
    struct stat status {};
    // The descriptor goes straight into the OpenFile, so a failure in a later test still closes
    // it. fstat looks at the opened file rather than the path, so type and size belong to what
    // will be read even if the path is replaced meanwhile. A directory can be opened read-only,
    // hence the test for a regular file.
    if (!path || (file->descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC)) < 0
        || ::fstat(file->descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        response.status = 404;
        return;
    }
    const ssize_t size = status.st_size;
    response.set_header("Accept-Ranges", "bytes");
    // The request is httplib's own, merely handed over as const; its ranges drive the reply.
    auto& ranges = const_cast<httplib::Ranges&>(request.ranges);
    if (!ranges.empty() && !fitRangesToFile(ranges, size)) {
        ranges.clear();
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    // An empty file has no bytes for a content provider to deliver, so it is answered with an
    // empty body.
    if (size == 0) {
        response.set_content(std::string(), contentTypeOf(*path));
        return;
    }
    // The body is read from disk chunk by chunk as the socket takes it; nothing is buffered.
    // Under a --rate, chunks of a tenth of a second's worth go out on a clock kept from the start.
    const PathRule* rate = findRule(m_options.rates, request.path);
    const size_t bytesPerSecond = rate ? static_cast<size_t>(rate->value) : 0;
    // At 1,000,000 bytes per second a chunk is 100,000 bytes. A rate of 5 would give 0 and is
    // raised to 1, and 10,000,000 would give 1,000,000 and is cut to the buffer's 262,144.
    const size_t chunk = bytesPerSecond > 0 ? std::clamp<size_t>(bytesPerSecond / 10, 1, kChunkSize) : kChunkSize;
    struct Pace
    {
        bool started = false;
        std::chrono::steady_clock::time_point start;
        // A ranged reply starts in the middle of the file; the bytes before that point were not
        // sent and must not count towards the rate.
        size_t firstOffset = 0;
    };
    // Held by pointer because the callback is called once per chunk and its own captures are
    // const; the state has to last from one call to the next.
    auto pace = std::make_shared<Pace>();
    response.set_content_provider(
        static_cast<size_t>(size), contentTypeOf(*path),
        [file, chunk, bytesPerSecond, pace](size_t offset, size_t length, httplib::DataSink& sink) {
            // One buffer per server thread, reused from chunk to chunk and from response to
            // response.
            thread_local std::unique_ptr<char[]> buffer(new char[kChunkSize]);
            const ssize_t read = ::pread(file->descriptor, buffer.get(), std::min(length, chunk),
                                         static_cast<off_t>(offset));
            // A read of 0 means the file has become shorter than announced. The headers are
            // already out by then, so the only way to report this, a read error or a lost client
            // is to break off the transfer.
            if (read <= 0 || !sink.write(buffer.get(), static_cast<size_t>(read)))
                return false;
            if (bytesPerSecond > 0) {
                if (!pace->started) {
                    pace->started = true;
                    pace->start = std::chrono::steady_clock::now();
                    pace->firstOffset = offset;
                }
                const size_t sent = offset + static_cast<size_t>(read) - pace->firstOffset;
                // At 100,000 bytes per second, 30,000 bytes sent means waiting until 300 ms after
                // the start. Because the time is counted from the start and not from the last
                // chunk, a slow write is made up for by shorter waits.
                std::this_thread::sleep_until(pace->start + std::chrono::milliseconds(sent * 1000 / bytesPerSecond));
            }
            return true;
        },
        [file, pace](bool) {});
}

void VendorService::answerSitePage(const httplib::Request& request, httplib::Response& response)
{
    // As the last route this also gets each GET path the others did not match, so unknown
    // addresses end here as a 404.
    const std::optional<std::string> page = SitePages::pageAt(request.path);
    if (!page) {
        response.status = 404;
        return;
    }
    response.status = 200;
    response.set_content(*page, "text/html; charset=utf-8");
}

std::string VendorService::clientAddress(const httplib::Request& request) const
{
    return m_clients.clientBehind(request.remote_addr, request.remote_port);
}

void VendorService::logRequest(const httplib::Request& request, const httplib::Response& response)
{
    // Streamed files leave the body empty, so their size is taken from Content-Length. That is the
    // announced length, even when the client broke off early. HEAD sends no body and is logged as
    // 0.
    std::uint64_t bytes = 0;
    if (request.method != "HEAD")
        bytes = response.body.empty() ? response.get_header_value<std::uint64_t>("Content-Length") : response.body.size();
    m_log.write(clientAddress(request), request.method, request.target, response.status, bytes);
}
