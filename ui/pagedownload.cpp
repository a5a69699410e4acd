#include "ui/pagedownload.h"

#include "ui/popup.h"
#include "core/core.h"
#include "core/languages.h"
#include "core/networkfailure.h"
#include "transfer/checkmd5worker.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QWidget>

PageDownload::PageDownload(QWidget* page, const Settings& settings)
    : QObject(page)
    , m_page(page)
    , m_settings(settings)
    , m_file(new FileDownload(Core::instance()->networkManager(), this))
{
    setObjectName(QStringLiteral("PageDownload"));
    m_askFileSize = pageSlot("AskFileSize()");
    m_download = pageSlot("Download()");

    m_file->setUrl(settings.url);
    m_file->setOutputFile(settings.outputFile);
    m_file->setFreeSpaceLocation(settings.freeSpaceLocation);
    m_file->setReplyPolicy(settings.replyPolicy);
    m_file->setOneSizeFailurePerRound(settings.oneSizeFailurePerRound);
    connect(m_file, &FileDownload::sizeKnown, this, &PageDownload::onSizeKnown);
    connect(m_file, &FileDownload::failed, this, &PageDownload::onFailed);
    connect(m_file, &FileDownload::dataReceived, this, &PageDownload::onDataReceived);
    connect(m_file, &FileDownload::progress, this, &PageDownload::onProgress);
    connect(m_file, &FileDownload::finished, this, &PageDownload::onFinished);
}

PageDownload::~PageDownload() = default;

QMetaMethod PageDownload::pageSlot(const char* signature) const
{
    const QMetaObject* meta = m_page->metaObject();
    const int index = meta->indexOfSlot(signature);
    if (index < 0)
        qFatal("PageDownload: %s has no slot %s", meta->className(), signature);
    return meta->method(index);
}

void PageDownload::invokeOnPage(const QMetaMethod& slot)
{
    // The page's own slot, so that whatever the page adds to the step runs again too.
    slot.invoke(m_page, Qt::AutoConnection);
}

void PageDownload::setForm(QLabel* info, QProgressBar* bar, QLabel* downloaded, QLabel* time,
                           const QString& downloadingText)
{
    m_infoLabel = info;
    m_progressBar = bar;
    m_downloadedLabel = downloaded;
    m_timeLabel = time;
    m_downloadingText = downloadingText;
    // The info label says what is happening; the bar says how far it has come.
    if (bar)
        bar->setAccessibleName(tr("Progress"));
    // Empty until the first figures come: named for what they will say.
    if (downloaded)
        downloaded->setAccessibleName(tr("Downloaded"));
    if (time)
        time->setAccessibleName(tr("Time left"));
}

QString PageDownload::megabytes(qint64 bytes)
{
    // Single precision, as the figures have always been shown; two decimals whatever the size.
    const float mib = float(bytes) * (1.0f / 1024) * (1.0f / 1024);
    // Each language its own decimal mark (French a comma, English the point), never grouped.
    return Languages::current().numberLocale().toString(double(mib), 'f', 2);
}

QString PageDownload::downloadedText(qint64 received, qint64 total)
{
    if (total < 0)
        return tr("%1 MB").arg(megabytes(received));
    return tr("%1 / %2 MB,").arg(megabytes(received), megabytes(total));
}

QString PageDownload::estimateText(const DownloadProgress& progress)
{
    if (progress.stalled)
        return tr("stalled");
    if (progress.total < 0)
        return QString();  // nothing to estimate against; the amount received says it all
    if (progress.secondsLeft < 0)
        return tr("estimated time: %1").arg(tr("calculating\u2026"));
    return tr("estimated time: %1").arg(Core::formatDuration(progress.secondsLeft));
}

// --- size request and space test -------------------------------------------------------------

void PageDownload::askFileSize()
{
    m_file->askSize();
}

void PageDownload::onSizeKnown(quint64 size)
{
    m_sizeFailuresInARow = 0;
    m_spaceFailuresInARow = 0;
    if (m_extraSpaceCheck && !m_extraSpaceCheck(size))
        return;
    invokeOnPage(m_download);
}

void PageDownload::onFailed(FileDownload::Failure failure, const QString& detail,
                            QNetworkReply::NetworkError error, const QUrl& address)
{
    switch (failure) {
    case FileDownload::Failure::SizeRequestFailed:
    case FileDownload::Failure::SizeRequestRefused:
        // The toolkit's words (or the status), without the product key, and what to do.
        onSizeFailure(NetworkFailure::withoutSecrets(NetworkFailure::inChosenLanguage(detail), address)
                      + QStringLiteral("\n\n")
                      + NetworkFailure::advice(error));
        return;
    case FileDownload::Failure::NotEnoughSpace:
        onSpaceFailure(m_settings.spaceMessage);
        return;
    case FileDownload::Failure::FreeSpaceUnknown:
        // A drive that is gone, or does not say, is no full one: asked again like the space test.
        onSpaceFailure(tr("The free space on the drive of <b>%1</b> cannot be read.<br/>"
                          "Please check that the drive is connected, then try again.")
                           .arg(QDir::toNativeSeparators(m_settings.freeSpaceLocation).toHtmlEscaped()));
        return;
    case FileDownload::Failure::OutputNotOpened:
        Core::instance()->allowSleep();
        // The system's words name no file: the reason does.
        preparationFailed(QFileInfo(m_settings.outputFile).absolutePath(),
                          QFileInfo(m_settings.outputFile).fileName() + QStringLiteral(": ") + detail);
        return;
    default:
        onDownloadFailure(failure);
        return;
    }
}

void PageDownload::onSizeFailure(const QString& message)
{
    m_sizeFailuresInARow = message == m_lastSizeFailure ? m_sizeFailuresInARow + 1 : 1;
    m_lastSizeFailure = message;
    QPointer<PageDownload> alive(this);
    // Asked again after every failure, paced by the user; the toolkit's words are shown as text.
    const bool again = Popup::showRepeatedError(message, m_sizeFailuresInARow, true);
    if (alive && again)
        invokeOnPage(m_askFileSize);
}

void PageDownload::onSpaceFailure(const QString& message)
{
    m_sizeFailuresInARow = 0;
    QPointer<PageDownload> alive(this);
    // Asked again after every popup until the user has made room, or leaves.
    const bool again = Popup::showRepeatedError(message, ++m_spaceFailuresInARow);
    if (alive && again)
        invokeOnPage(m_askFileSize);
}

// --- the download ----------------------------------------------------------------------------

void PageDownload::download()
{
    // Whatever an earlier attempt left running must not write into the new file.
    m_file->abort();

    if (m_settings.prepareOutput) {
        QString reason;
        if (!m_settings.prepareOutput(&reason)) {
            preparationFailed(QFileInfo(m_settings.outputFile).absolutePath(), reason);
            return;
        }
    }

    if (m_downloadedLabel) {
        m_downloadedLabel->clear();
        m_downloadedLabel->show();
    }
    if (m_timeLabel) {
        m_timeLabel->clear();
        m_timeLabel->show();
    }
    if (m_infoLabel && !m_downloadingText.isEmpty())
        m_infoLabel->setText(m_downloadingText);
    if (m_progressBar && m_progressBar->maximum() > 0)
        m_progressBar->setValue(0);

    Core::instance()->preventSleep();  // balanced by the end of the attempt, whichever it is
    m_file->start();
}

void PageDownload::preparationFailed(const QString& folder, const QString& reason)
{
    QPointer<PageDownload> alive(this);
    const QString text =
        tr("The folder <b>%1</b> could not be prepared for the download:<br/>%2<br/><br/>Would you like to try again?")
            .arg(QDir::toNativeSeparators(folder).toHtmlEscaped(),
                 (reason.isEmpty() ? tr("It cannot be written to.") : reason).toHtmlEscaped());
    const bool again = Popup::ask(tr("Error"), text, tr("NO"), tr("YES"));
    if (!alive)
        return;
    if (again)
        invokeOnPage(m_download);  // prepares the folder again
    else
        Core::instance()->setCurrentPage(m_settings.giveUpPage);
}

// --- after the last byte ---------------------------------------------------------------------

void PageDownload::verify(const QString& checkingText, const QString& expectedMd5)
{
    if (m_infoLabel)
        m_infoLabel->setText(checkingText);
    if (m_progressBar)
        m_progressBar->setRange(0, 0);
    if (m_downloadedLabel)
        m_downloadedLabel->hide();
    if (m_timeLabel)
        m_timeLabel->hide();
    // The page's own slot gets the result, and the page owns the worker: it ends with the page.
    auto* worker = new CheckMd5Worker(m_page, m_settings.outputFile, expectedMd5);
    connect(worker, QMetaMethod::fromSignal(&CheckMd5Worker::resultReady), m_page,
            pageSlot("handleMd5CheckResults(bool)"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void PageDownload::offerDownloadAgain(const QString& text)
{
    QPointer<PageDownload> alive(this);
    const bool again = Popup::ask(tr("Error"), text, tr("NO"), tr("YES"));
    if (!alive)
        return;
    if (again) {
        downloadAgain();
        return;
    }
    Core::instance()->allowSleep();
    Core::instance()->setCurrentPage(m_settings.giveUpPage);
}

bool PageDownload::askDownloadAgainOrExit(const QString& text, const QString& again, int failuresInARow)
{
    QPointer<PageDownload> alive(this);
    const bool asked = Popup::runAgainOrExit(tr("Error"), text, again, failuresInARow);
    return alive && asked;
}

void PageDownload::downloadAgain()
{
    if (m_infoLabel && !m_downloadingText.isEmpty())
        m_infoLabel->setText(m_downloadingText);
    // By name: whatever the page adds to the download runs again too.
    invokeOnPage(m_download);
}

void PageDownload::onDownloadFailure(FileDownload::Failure failure)
{
    Core::instance()->allowSleep();
    QPointer<PageDownload> alive(this);
    // A download the disk could not take says so: trying again only helps once there is room.
    QString text = m_settings.failureText;
    if (failure == FileDownload::Failure::WriteFailed) {
        const bool rich = Qt::mightBeRichText(text);
        text += (rich ? QStringLiteral("<br/><br/>") : QStringLiteral("\n\n"))
                + tr("The file could not be written: the disk may be full. Free some space, then try again.");
    }
    const bool again = Popup::ask(tr("Error"), text, tr("NO"), tr("YES"));
    if (!alive)
        return;
    if (again)
        invokeOnPage(m_download);  // a fresh attempt from byte 0; there is no resume
    else
        Core::instance()->setCurrentPage(m_settings.giveUpPage);
}

void PageDownload::onFinished()
{
    if (m_settings.keepAwake == KeepAwake::UntilDownloadFinished)
        Core::instance()->allowSleep();
    if (m_finishedStep)
        m_finishedStep();
}

// --- display ---------------------------------------------------------------------------------

void PageDownload::onDataReceived(qint64 received, qint64 total)
{
    if (!m_progressBar || total <= 0)
        return;
    // An unknown total (-1) keeps the bar busy; the display shows the amount alone.
    if (m_progressBar->maximum() == 0)
        m_progressBar->setMaximum(100);
    const int percent = int(double(received) / double(total) * 100.0);
    if (percent >= m_progressBar->minimum() && percent <= m_progressBar->maximum())
        m_progressBar->setValue(percent);
}

void PageDownload::onProgress(const DownloadProgress& progress)
{
    const QString amount = downloadedText(progress.received, progress.total);
    const QString time = estimateText(progress);
    if (m_downloadedLabel) {
        m_downloadedLabel->setText(amount);
        m_downloadedLabel->setAccessibleDescription(amount);
    }
    if (m_timeLabel) {
        m_timeLabel->setText(time);
        m_timeLabel->setAccessibleDescription(time);
    }
    if (m_progressBar)
        m_progressBar->setAccessibleDescription(time.isEmpty() ? amount : amount + QLatin1Char(' ') + time);
    emit displayUpdated();
}
