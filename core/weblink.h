#pragma once

#include "transfer/webaddress.h"

#include <QUrl>
#include <functional>

// The one way the wizard hands an address to the desktop: only web addresses (isWebAddress) are
// opened. Addresses come from the vendor's service
// and documents; anything else (a local file, a program, "javascript:") is refused and noted on
// stderr without its query, user name or password.
namespace WebLink {

// Opens `url` in the default browser when it is a web address; false when refused or the
// desktop could not open it (no browser). In the latter case the failure handler is told, so that
// the user learns of it and can open the address otherwise.
bool open(const QUrl& url);

// What tells the user of a web address the desktop did not open; the window that shows the pages
// sets it. None: only the return value of open() says so.
void setFailureHandler(std::function<void(const QUrl&)> handler);

}
