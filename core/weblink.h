#pragma once

#include "transfer/webaddress.h"

#include <QUrl>

// The one way the wizard hands an address to the desktop: only web addresses (isWebAddress) are
// opened. Addresses come from the vendor's service
// and documents; anything else (a local file, a program, "javascript:") is refused and noted on
// stderr without its query, user name or password.
namespace WebLink {

// Opens `url` in the default browser when it is a web address; false when refused or the
// desktop could not open it.
bool open(const QUrl& url);

}
