#pragma once

#include "ui/windowdrag.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class OverlayWidget;
namespace Ui {
class MainWindow;
}

// The wizard's one window: logo, close button and the container that shows one page at a time.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~MainWindow() override;

public slots:
    void setLogoImage(const QString& languageCode);
    // Counted: the overlay goes away only when every dialog that asked for it is gone.
    void setOverlayVisible(bool visible);

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

protected slots:
    void Initialization();
    void onCurrentPageChanged(QWidget* newPage);

private:
    void nameWindowParts();

    QPointer<OverlayWidget> m_overlay;
    std::unique_ptr<Ui::MainWindow> ui;
    int m_overlayRequests = 0;
    WindowDrag m_drag { this };
};
