#include "urlrecorder.h"

#include <QDesktopServices>

namespace {
// Web addresses and what a hostile answer might slip in instead: all of it is recorded, so a
// test sees whatever the wizard hands over, not only what it meant to.
const char* const Schemes[] = { "http", "https", "file", "javascript", "ftp", "mailto", "data", "smb", "ms-settings" };
}

UrlRecorder::UrlRecorder(Browser browser)
{
    // The desktop reports an address as opened when its handler could be called: a handler of
    // no method is how "nothing opened it" is played.
    for (const char* scheme : Schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, browser == Opens ? "openUrl" : "noBrowser");
}

UrlRecorder::~UrlRecorder()
{
    for (const char* scheme : Schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void UrlRecorder::openUrl(const QUrl& url)
{
    m_opened.append(url);
}
