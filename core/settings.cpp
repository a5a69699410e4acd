/*
 * Decides which web addresses the program works with: an environment variable's value if it passes
 * the rule in acceptedUrl(), else the built-in default. Both public addresses go through that
 * rule, and nothing is stored between calls. Only the service address is then given a closing
 * slash.
 */
#include "core/settings.h"

#include "transfer/webaddress.h"

#include <QHostAddress>
#include <cstdio>

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QUrl withTrailingSlash(QUrl url)
{
    // Resolving a relative address replaces what follows the last slash: "data" against "/api/v2"
    // gives "/api/data", against "/api/v2/" it gives "/api/v2/data".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

}

namespace Settings {

QUrl acceptedUrl(const QString& candidate, const QUrl& fallback, const char* variable)
{
    const QString text = candidate.trimmed();
    if (text.isEmpty())
        return fallback;
    // Strict mode makes a malformed address invalid instead of quietly repairing it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool localPlain = scheme == QLatin1String("http") && isLoopbackHost(url.host());
    if (isWebAddress(url) && (secure || localPlain))
        return url;
    // Never echo credentials someone put into the address.
    std::fprintf(stderr, "Cartavolta: ignoring %s=%s: only https addresses (or http on a loopback host) "
                         "are accepted; using %s\n",
                 variable, qPrintable(QUrl(text).toString(QUrl::RemoveUserInfo)), qPrintable(fallback.toString()));
    return fallback;
}

QUrl serviceUrl()
{
    // Read on every call: tests point the wizard at a service started on a free port.
    return withTrailingSlash(acceptedUrl(qEnvironmentVariable("CARTAVOLTA_SERVICE_URL"),
                                         QUrl(QStringLiteral(CARTAVOLTA_DEFAULT_SERVICE_URL)),
                                         "CARTAVOLTA_SERVICE_URL"));
}

QUrl siteUrl()
{
    return acceptedUrl(qEnvironmentVariable("CARTAVOLTA_SITE_URL"),
                       QUrl(QStringLiteral(CARTAVOLTA_DEFAULT_SITE_URL)), "CARTAVOLTA_SITE_URL");
}

}
