#pragma once

#include "flowwindow.h"
#include "popupanswerer.h"
#include "servicelauncher.h"
#include "temphome.h"
#include "testcatalogue.h"

#include <QStringList>
#include <memory>

// What a flow test runs against: a temp home and the stand-in service over a catalogue of the
// test's own, started and pointed at; then, once the test has set up what the wizard reads when
// it starts, the wizard's window and a popup answerer. All goes in the reverse order.
class FlowRig
{
public:
    // `homeName`: the last part of the temp home's path (see TempHome).
    explicit FlowRig(const QString& homeName = QString());
    ~FlowRig();
    FlowRig(const FlowRig&) = delete;
    FlowRig& operator=(const FlowRig&) = delete;

    bool isServing() const { return m_serving; }
    void openWindow();
    // Closes the window (its page and everything the page holds open) before the rest goes.
    void closeWindow();
    // Starts the service again with `arguments` (e.g. {"--delay", "/files/=400"}).
    bool restartService(const QStringList& arguments);

    TempHome& home() { return *m_home; }
    TestCatalogue& catalogue() { return *m_catalogue; }
    ServiceLauncher& service() { return *m_service; }
    const ServiceLauncher& service() const { return *m_service; }
    FlowWindow& window() { return *m_window; }
    PopupAnswerer& popups() { return *m_popups; }

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestCatalogue> m_catalogue;
    std::unique_ptr<ServiceLauncher> m_service;
    std::unique_ptr<FlowWindow> m_window;
    std::unique_ptr<PopupAnswerer> m_popups;
    bool m_serving = false;
};
