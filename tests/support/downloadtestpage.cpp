/*
 * Builds a small download form and sets up a DownloadEngine to work on it; the transfer itself is
 * the engine's. The constructor hands over the texts, the policies and two callbacks, then starts
 * the size request from a timer. The slots pass signals on to the engine, and its finished step,
 * checkMD5(), resets the form and emits nextStepStarted().
 */
#include "downloadtestpage.h"

#include "transfer/downloadengine.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

DownloadTestPage::DownloadTestPage(const QUrl& url, const QString& outputFile, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DownloadTestPage"));
    auto* grid = new QGridLayout(this);
    m_info = new QLabel(downloadingText(), this);
    m_info->setObjectName(QStringLiteral("InfoLabel"));
    m_info->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    m_bar->setRange(0, 0);
    m_bar->setValue(0);
    m_downloaded = new QLabel(this);
    m_downloaded->setObjectName(QStringLiteral("DownloadedLabel"));
    m_downloaded->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_downloaded->setIndent(5);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("TimeLabel"));
    auto* line = new QHBoxLayout;
    line->addWidget(m_downloaded, 1);
    line->addWidget(m_time, 2);
    grid->addWidget(m_info, 0, 0);
    grid->addWidget(m_bar, 1, 0);
    grid->addLayout(line, 2, 0);
    m_downloaded->hide();
    m_time->hide();

    // For /tmp/x/map.bin this is /tmp/x, which the prepare step below deletes with everything in
    // it. A bare file name would make it the current folder, so callers must pass a path in a
    // folder of its own.
    const QString staging = QFileInfo(outputFile).absolutePath();
    m_engine = new DownloadEngine(this);
    m_engine->setUrl(url);
    m_engine->setFreeSpaceLocation(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    m_engine->setSpaceMessage(spaceMessage());
    m_engine->setOutputFile(outputFile);
    m_engine->setFailureText(failureText());
    m_engine->setGiveUpPage(PageId::MajorReleaseAvailablePage);
    m_engine->setReplyPolicy(DownloadEngine::ReplyPolicy::KeepLiveReplies);
    m_engine->setKeepAwake(DownloadEngine::KeepAwake::UntilPageAllowsSleep);
    m_engine->setForm(m_info, m_bar, m_downloaded, m_time, downloadingText());
    m_engine->setPrepareOutput([staging] {
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
    });
    m_engine->setFinishedStep([this] { checkMD5(); });

    // The delay leaves a test time to adjust the engine or connect to nextStepStarted(). With this
    // page as the timer's context, nothing is called if the page is deleted first.
    QTimer::singleShot(150, this, &DownloadTestPage::AskFileSize);
}

DownloadTestPage::~DownloadTestPage() = default;

QString DownloadTestPage::downloadingText()
{
    return tr("<html><head/><body><p>Downloading map(s)...</p></body></html>");
}

QString DownloadTestPage::failureText()
{
    return tr("Download failed. Would you like to try again?");
}

QString DownloadTestPage::spaceMessage()
{
    return tr("Not enough free space on main drive for download and installation.");
}

void DownloadTestPage::AskFileSize() { m_engine->askFileSize(); }
// sender() is set only while a signal is running this page's slot, so it is read here and passed
// on; a direct call would pass null.
void DownloadTestPage::onFileSizeReply() { m_engine->onFileSizeReply(sender()); }
void DownloadTestPage::onReplyError() { m_engine->onReplyError(sender()); }
void DownloadTestPage::Download() { m_engine->download(); }
void DownloadTestPage::onNetworkReadyRead() { m_engine->onNetworkReadyRead(sender()); }
void DownloadTestPage::onNetworkDownloadProgress(qlonglong received, qlonglong total)
{
    m_engine->onNetworkDownloadProgress(sender(), received, total);
}
void DownloadTestPage::onNetworkDownloadFinished() { m_engine->onNetworkDownloadFinished(sender()); }
void DownloadTestPage::onNetworkDownloadError() { m_engine->onNetworkDownloadError(sender()); }

// No digest is computed here. The counter goes up before the signal, so a connected slot already
// reads the new nextStepRuns().
void DownloadTestPage::checkMD5()
{
    m_info->setText(tr("Verifying downloaded map..."));
    m_bar->setRange(0, 0);
    m_bar->setValue(0);
    m_downloaded->hide();
    m_time->hide();
    ++m_nextStepRuns;
    emit nextStepStarted();
}
