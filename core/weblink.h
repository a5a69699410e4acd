#pragma once

#include <QUrl>

// The one way the wizard hands an address to the desktop: only web pages (http or https with a
// host, no user name or password in it) are opened. Addresses come from the vendor's service
// and documents; anything else (a local file, a program, "javascript:") is refused and noted on
// stderr without its query, user name or password.
namespace WebLink {

bool isWebAddress(const QUrl& url);

// Opens `url` in the default browser when it is a web address; false when refused or the
// desktop could not open it.
bool open(const QUrl& url);

}
