#pragma once

#include "ui/windowdrag.h"

#include <QDialog>
#include <memory>

namespace Ui {
class NeedHelpDialog;
}

// A help box framing a picture or widget that a page supplies. It can be dragged
// by its background; Escape closes it.
class NeedHelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NeedHelpDialog(QWidget* parent = nullptr);
    ~NeedHelpDialog() override;

    // Takes ownership of `content` and shows it between the header and the OK button.
    void setContentWidget(QWidget* content);
    // Runs the help dialog around `content` (taken over) until it is closed; nothing for null.
    static void showHelp(QWidget* content);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void centreOverMainWindow();

    std::unique_ptr<Ui::NeedHelpDialog> ui;
    WindowDrag m_drag { this };
};
