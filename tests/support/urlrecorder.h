#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the user's browser: every address the wizard hands to the desktop
// (QDesktopServices::openUrl, links in labels), of the web or not, is recorded instead of opened.
// A machine without a browser is played too: then the desktop opens nothing and says so.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    enum Browser { Opens, NoBrowser };
    explicit UrlRecorder(Browser browser = Opens);
    ~UrlRecorder() override;

    // Nothing with NoBrowser.
    const QList<QUrl>& opened() const { return m_opened; }

public slots:
    void openUrl(const QUrl& url);

private:
    QList<QUrl> m_opened;
};
