/*
 * Filters addresses before they reach the desktop and reports a failed opening to one handler
 * shared by the whole program. A refused address never reaches that handler.
 */
#include "core/weblink.h"

#include <QDesktopServices>
#include <cstdio>

namespace WebLink {
namespace {

std::function<void(const QUrl&)>& failureHandler()
{
    static std::function<void(const QUrl&)> handler;
    return handler;
}

} // namespace

bool open(const QUrl& url)
{
    if (!isWebAddress(url)) {
        // An empty address is refused without a message.
        if (!url.isEmpty())
            std::fprintf(stderr, "Cartavolta: not opening %s: only web addresses are opened\n",
                         qPrintable(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
        return false;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    if (failureHandler())
        failureHandler()(url);
    return false;
}

void setFailureHandler(std::function<void(const QUrl&)> handler)
{
    // Replaces the handler set before; an empty function switches the telling off.
    failureHandler() = std::move(handler);
}

}
