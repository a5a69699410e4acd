#pragma once

#include "catalogue.h"
#include "relayedclients.h"
#include "reportstore.h"
#include "requestlog.h"
#include "serviceoptions.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The routes of the stand-in vendor: the web service under /api/v2/, the download files under
// /files/, and the web-site pages. Test hooks (--delay, --fail) run before the routes.
class VendorService
{
public:
    VendorService(const ServiceOptions& options, const Catalogue& catalogue, ReportStore& reports, RequestLog& log,
                  const RelayedClients& clients);

    void installOn(httplib::Server& server);
    // The port clients reach the service on, when the server itself listens elsewhere (behind the
    // guarded front): addresses made for a request without a Host header name it.
    void setPublicPort(int port) { m_publicPort = port; }

private:
    void answerApi(const httplib::Request& request, httplib::Response& response);
    void answerProductInfo(const httplib::Request& request, httplib::Response& response,
                           const std::string& productKey, const std::string& language);
    void answerReport(const httplib::Request& request, httplib::Response& response, const std::string& action,
                      const std::string& productKey);
    void answerVersionDocument(const httplib::Request& request, httplib::Response& response);
    void answerFile(const httplib::Request& request, httplib::Response& response);
    void answerSitePage(const httplib::Request& request, httplib::Response& response);
    bool applyTestHooks(const httplib::Request& request, httplib::Response& response);
    void logRequest(const httplib::Request& request, const httplib::Response& response);
    std::string baseAddress(const httplib::Request& request) const;
    std::string clientAddress(const httplib::Request& request) const;

    const ServiceOptions& m_options;
    const Catalogue& m_catalogue;
    ReportStore& m_reports;
    RequestLog& m_log;
    const RelayedClients& m_clients;
    int m_publicPort = 0; // 0: the port the request came in on
};
