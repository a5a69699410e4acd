#pragma once

#include <QUrl>

// The one address check of the wizard: a web address is http or https, with a host and without
// a user name or password. Every address it fetches (downloads, the service's requests and
// documents, where a redirect leads) and every address it opens in the browser passes it;
// anything else (a local file, a share, "ftp:", "javascript:") is never fetched nor opened.
bool isWebAddress(const QUrl& url);
