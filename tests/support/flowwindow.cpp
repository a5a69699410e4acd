#include "flowwindow.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/core.h"
#include "app/pagefactory.h"
#include "platform/fileworkqueue.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

FlowWindow::FlowWindow()
{
    // As the program starts: what a cut-short installation left is dealt with first.
    finishInterruptedInstallation();
    m_window = std::make_unique<MainWindow>();
    m_window->setProperty("CARTAVOLTA_VERSION_CHECKED", true);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("FlowWindow: window not exposed");
    // The window installs its first page from a queued call; let it come before any switch.
    if (!QTest::qWaitFor([this] { return currentPageName() == QLatin1String("ChooseLanguagePage"); }))
        qWarning("FlowWindow: the first page did not come");
    // A test starts where a user who has chosen the language would: with the recovery done.
    if (!QTest::qWaitFor([] { return platform::FileWorkQueue::instance()->isIdle(); }, 60000))
        qWarning("FlowWindow: the start-up's file work did not end");
}

FlowWindow::~FlowWindow()
{
    m_window.reset();
    // As the program's exit does: what the pages queued in going is done before the home goes.
    platform::FileWorkQueue::instance()->waitUntilDone();
}

QWidget* FlowWindow::currentPage() const
{
    auto* container = m_window->findChild<QStackedWidget*>(QStringLiteral("ContainerWidget"));
    return container ? container->currentWidget() : nullptr;
}

QString FlowWindow::currentPageName() const
{
    QWidget* page = currentPage();
    return page ? page->objectName() : QString();
}

QWidget* FlowWindow::goTo(PageId id)
{
    Core::instance()->setCurrentPage(id);
    return currentPage();
}

bool FlowWindow::waitForPage(PageId id, int timeoutMs) const
{
    const QString name = expectedName(id);
    return QTest::qWaitFor([&] { return currentPageName() == name; }, timeoutMs);
}

QString FlowWindow::expectedName(PageId id)
{
    QWidget* probe = createPage(id);
    const QString name = probe ? probe->objectName() : QStringLiteral("PlaceholderPage");
    delete probe;
    return name;
}

QPushButton* button(QWidget* page, const char* objectName)
{
    return page ? page->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}
