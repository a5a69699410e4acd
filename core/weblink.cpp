#include "core/weblink.h"

#include <QDesktopServices>
#include <cstdio>

namespace WebLink {

bool open(const QUrl& url)
{
    if (!isWebAddress(url)) {
        if (!url.isEmpty())
            std::fprintf(stderr, "Cartavolta: not opening %s: only web addresses are opened\n",
                         qPrintable(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

}
