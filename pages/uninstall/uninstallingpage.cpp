#include "pages/uninstall/uninstallingpage.h"
#include "ui_uninstallingpage.h"

#include "ui/linebreaks.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "pages/uninstall/worker.h"

#include <QThread>
#include <QTimer>

UninstallingPage::UninstallingPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UninstallingPage>())
    , m_thread(new QThread)
    , m_worker(new Worker)
{
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);

    ui->setupUi(this);
    ui->HeaderLabel->setText(ui->HeaderLabel->text().arg(Core::platformName()));
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/uninstalling-maps.svg"));
    // Empty until the first map goes.
    ui->UninstallingMapName->setAccessibleName(tr("Map being removed"));

    // In this order: each result line is complete before the next map starts.
    connect(m_worker, &Worker::resultReady, this, &UninstallingPage::onMapUninstallationResult);
    connect(m_worker, &Worker::resultReady, this, &UninstallingPage::uninstallNextMap);

    QTimer::singleShot(300, this, &UninstallingPage::uninstallNextMap);
}

UninstallingPage::~UninstallingPage()
{
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

QString UninstallingPage::successSuffix()
{
    return tr(": <b>Success</b>");
}

QString UninstallingPage::errorSuffix()
{
    return tr(": <font color=\"red\">Error (Maybe it is protected?)</font>");
}

void UninstallingPage::uninstallNextMap()
{
    Core* core = Core::instance();
    QStringList& names = core->mapNames();
    if (names.isEmpty()) {
        core->setMapNames(m_results);
        core->setCurrentPage(PageId::ProductsUninstalledPage);
        return;
    }
    const QString name = names.takeFirst();
    // The lines are HTML: a folder name is shown as it is written, never read as markup.
    m_results.append(name.toHtmlEscaped());
    ui->UninstallingMapName->setText(LineBreaks::inPlainText(name) + QStringLiteral("..."));
    ui->UninstallingMapName->setAccessibleDescription(name);
    // Queued: the removal runs on the worker's thread.
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, name] { worker->doWork(name); }, Qt::AutoConnection);
}

void UninstallingPage::onMapUninstallationResult(const QString& result)
{
    if (m_results.isEmpty())
        return;
    m_results.last() += result.isEmpty() ? errorSuffix() : successSuffix();
}
