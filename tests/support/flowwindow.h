#pragma once

#include "core/pageid.h"

#include <QString>
#include <memory>

class MainWindow;
class QPushButton;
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
    // Waits until the window shows `id` (its page or, while it is not built, the placeholder).
    bool waitForPage(PageId id, int timeoutMs = 20000) const;

    // The object name, the same as the class name, of the page the window shows for `id`; the
    // placeholder's for a number that is no page.
    static QString expectedName(PageId id);

private:
    std::unique_ptr<MainWindow> m_window;
};

// A page's push button by object name; nullptr when there is no page or no such button.
QPushButton* button(QWidget* page, const char* objectName);
