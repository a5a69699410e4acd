#pragma once

#include "core/pageid.h"

#include <QString>
#include <memory>

class MainWindow;
class QWidget;

// The wizard's window as a flow test drives it: shown, past its first page, with the once-per-run
// version check marked as done so that no page asks the service for it unexpectedly.
class FlowWindow
{
public:
    FlowWindow();
    ~FlowWindow();
    FlowWindow(const FlowWindow&) = delete;
    FlowWindow& operator=(const FlowWindow&) = delete;

    MainWindow* window() const { return m_window.get(); }
    QWidget* currentPage() const;
    QString currentPageName() const;

    // Switches the way pages do, through Core; returns the page now shown.
    QWidget* goTo(PageId id);

    // The object name the window shows for `id`: the page's, or the placeholder's while that
    // page is not built yet. Lets a check pass before and after the page lands.
    static QString expectedName(PageId id);

private:
    std::unique_ptr<MainWindow> m_window;
};
