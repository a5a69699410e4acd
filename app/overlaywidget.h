#pragma once

#include <QWidget>

// A light veil over the main window while a dialog is open. It follows its parent's size
// and stays above pages added later; mouse events on it never reach the window below.
class OverlayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayWidget(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
