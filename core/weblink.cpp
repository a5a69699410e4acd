/*
 * Tests an address against one rule before it reaches the desktop; a refused one returns false
 * and, unless empty, is noted on stderr.
 */
#include "core/weblink.h"

#include <QDesktopServices>
#include <cstdio>

namespace WebLink {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool open(const QUrl& url)
{
    if (!isWebAddress(url)) {
        if (!url.isEmpty())
            std::fprintf(stderr, "Cartavolta: not opening %s: only web addresses are opened\n",
                         qPrintable(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
        return false;
    }
    // True means the desktop took the request, not that the page loaded.
    return QDesktopServices::openUrl(url);
}

}
