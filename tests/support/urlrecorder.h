#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the user's browser: every address the wizard hands to the desktop
// (QDesktopServices::openUrl, links in labels), of the web or not, is recorded instead of opened.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;

    const QList<QUrl>& opened() const { return m_opened; }

public slots:
    void openUrl(const QUrl& url);

private:
    QList<QUrl> m_opened;
};
