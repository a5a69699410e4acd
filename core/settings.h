#pragma once

#include <QUrl>

// Addresses of the vendor: built-in defaults that the environment may override
// (CARTAVOLTA_SERVICE_URL, CARTAVOLTA_SITE_URL). Only https is accepted, plain http
// only for a loopback host; anything else falls back to the default with a warning.
namespace Settings {

// Base address of the web service, ending in a slash (".../api/v2/").
QUrl serviceUrl();
// The vendor's web site.
QUrl siteUrl();

// The rule behind both: `candidate` when acceptable, else `fallback`. An empty candidate
// silently gives the fallback; a rejected one prints a warning naming `variable`.
QUrl acceptedUrl(const QString& candidate, const QUrl& fallback, const char* variable);

}
