/*
 * Builds and shows the real main window, waits until its first page is up and the file work queue
 * is idle, then lets a test switch pages and ask which one is shown. A page is known by the object
 * name of the container's current widget, and each wait for a page compares that name. A wait that
 * times out in the constructor only logs a warning, so construction goes on and the test has to
 * check the page itself.
 */
#include "flowwindow.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/runproperties.h"
#include "core/core.h"
#include "platform/fileworkqueue.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

FlowWindow::FlowWindow()
{
    // As the program starts: what a cut-short installation left is dealt with first.
    finishInterruptedInstallation();
    m_window = std::make_unique<MainWindow>();
    // Set before the window is shown and before the waits below run the event loop, so the first
    // page, which comes from a queued call, already finds the check marked as done.
    RunProperties::setVersionChecked(m_window.get(), true);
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
    // Reset by hand: left to the member's own destruction, the window would go only after this
    // body, and the wait below would be over before the pages queue their last work.
    m_window.reset();
    // As the program's exit does: what the pages queued in going is done before the home goes.
    platform::FileWorkQueue::instance()->waitUntilDone();
}

QWidget* FlowWindow::currentPage() const
{
    // Looked up by object name on each call, so no pointer to a page is kept across a switch.
    // Without such a container the result is null, not a crash.
    auto* container = m_window->findChild<QStackedWidget*>(QStringLiteral("ContainerWidget"));
    return container ? container->currentWidget() : nullptr;
}

QString FlowWindow::currentPageName() const
{
    // With no page the name is empty, which equals no name that expectedName() gives, so a wait
    // simply goes on until its time is up.
    QWidget* page = currentPage();
    return page ? page->objectName() : QString();
}

QWidget* FlowWindow::goTo(PageId id)
{
    Core::instance()->setCurrentPage(id);
    // Read straight after the switch, without running the event loop; a page that comes later
    // through queued calls or finished work needs waitForPage().
    return currentPage();
}

bool FlowWindow::waitForPage(PageId id, int timeoutMs) const
{
    const QString name = expectedName(id);
    // The event loop runs between the checks, so timers and queued switches go on meanwhile. A
    // page already shown gives true at once, so this alone does not prove that a switch took
    // place.
    return QTest::qWaitFor([&] { return currentPageName() == name; }, timeoutMs);
}

QString FlowWindow::expectedName(PageId id)
{
    // Written out, not asked of the page factory: a factory that builds the wrong page for an id
    // must not pass the flows.
    switch (id) {
    case PageId::ChooseLanguagePage:
        return QStringLiteral("ChooseLanguagePage");
    case PageId::InstallUpdateUninstallPage:
        return QStringLiteral("InstallUpdateUninstallPage");
    case PageId::SelectProductsPage:
        return QStringLiteral("SelectProductsPage");
    case PageId::UninstallingPage:
        return QStringLiteral("UninstallingPage");
    case PageId::ProductsUninstalledPage:
        return QStringLiteral("ProductsUninstalledPage");
    case PageId::HighSpeedConnectionRequiredPage:
        return QStringLiteral("HighSpeedConnectionRequiredPage");
    case PageId::ProductLookupPage:
        return QStringLiteral("ProductLookupPage");
    case PageId::UpdateFirmwarePage:
        return QStringLiteral("UpdateFirmwarePage");
    case PageId::InsertSDPage:
        return QStringLiteral("InsertSDPage");
    case PageId::SDUpdatesAvailablePage:
        return QStringLiteral("SDUpdatesAvailablePage");
    case PageId::NoSDUpdatesAvailablePage:
        return QStringLiteral("NoSDUpdatesAvailablePage");
    case PageId::DownloadMapSDPage:
        return QStringLiteral("DownloadMapSDPage");
    case PageId::EjectSDPage:
        return QStringLiteral("EjectSDPage");
    case PageId::InformNewPCVersionPage:
        return QStringLiteral("InformNewPCVersionPage");
    case PageId::InformNewSDVersionPage:
        return QStringLiteral("InformNewSDVersionPage");
    case PageId::ViewMapOnPCPage:
        return QStringLiteral("ViewMapOnPCPage");
    case PageId::DownloadBaseCampPage:
        return QStringLiteral("DownloadBaseCampPage");
    case PageId::InstallBaseCampPage:
        return QStringLiteral("InstallBaseCampPage");
    case PageId::CloseGarminPage:
        return QStringLiteral("CloseGarminPage");
    case PageId::PCUpdatesAvailablePage:
        return QStringLiteral("PCUpdatesAvailablePage");
    case PageId::NoPCUpdatesAvailablePage:
        return QStringLiteral("NoPCUpdatesAvailablePage");
    case PageId::DownloadMapPCPage:
        return QStringLiteral("DownloadMapPCPage");
    case PageId::MajorReleaseAvailablePage:
        return QStringLiteral("MajorReleaseAvailablePage");
    case PageId::TransferToGPS2Page:
        return QStringLiteral("TransferToGPS2Page");
    case PageId::TransferToGPS3Page:
        return QStringLiteral("TransferToGPS3Page");
    case PageId::DownloadGPSDataPage:
        return QStringLiteral("DownloadGPSDataPage");
    case PageId::GPSDataExtractedPage:
        return QStringLiteral("GPSDataExtractedPage");
    case PageId::ThankYouPage:
        return QStringLiteral("ThankYouPage");
    // Leaves the switch to share the placeholder's name with numbers that match no case. With no
    // default label, a compiler that warns about unhandled enumerators can point out a new page id
    // missing here.
    case PageId::EndOfPages:
        break;
    }
    return QStringLiteral("PlaceholderPage");
}

QPushButton* button(QWidget* page, const char* objectName)
{
    // The search goes through all descendants and takes hidden or disabled buttons too, so finding
    // one does not mean that a user could press it.
    return page ? page->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}
