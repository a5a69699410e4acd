/*
 * Tests the parsed parts of the URL without any lookup; an empty URL fails.
 */
#include "transfer/webaddress.h"

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}
