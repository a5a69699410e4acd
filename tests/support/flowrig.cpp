/*
 * Builds the home, the catalogue and then the service, which needs the catalogue's path. The
 * window and the popup answerer exist only between openWindow() and closeWindow(), so window() and
 * popups() must not be called outside that span.
 */
#include "flowrig.h"

FlowRig::FlowRig(const QString& homeName)
    : m_home(std::make_unique<TempHome>(homeName))
    , m_catalogue(std::make_unique<TestCatalogue>())
    , m_service(std::make_unique<ServiceLauncher>(m_catalogue->path()))
{
    m_serving = m_service->start();
    if (m_serving)
        m_service->pointWizardHere();
}

FlowRig::~FlowRig()
{
    m_popups.reset();
    m_window.reset();
    m_service.reset();
    m_catalogue.reset();
    m_home.reset();
}

void FlowRig::openWindow()
{
    // On a second call without closeWindow(), the new window is built before the old one goes.
    m_window = std::make_unique<FlowWindow>();
    m_popups = std::make_unique<PopupAnswerer>();
}

void FlowRig::closeWindow()
{
    m_popups.reset();
    m_window.reset();
}

bool FlowRig::restartService(const QStringList& arguments)
{
    m_service->setExtraArguments(arguments);
    m_serving = m_service->start();
    if (m_serving)
        m_service->pointWizardHere();
    return m_serving;
}
