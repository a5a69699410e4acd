#pragma once

#include <QDialog>
#include <memory>

class QPushButton;
namespace Ui {
class PopupDialog;
}

// The wizard's message box: an upper-case header, a body and up to two wide buttons.
// Shown through Popup::run; it dims the main window while it exists.
class PopupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PopupDialog(QWidget* parent = nullptr);
    ~PopupDialog() override;

    void setHeader(const QString& text);
    void setText(const QString& text, Qt::TextFormat format = Qt::AutoText);
    void setLeftButtonText(const QString& text);
    void setRightButtonText(const QString& text);
    void showWarning();
    QPushButton* showNeedHelpButton();
    void setLinksEnabled(bool enabled);
    // The text can be selected with the mouse and copied (its context menu, or Ctrl+C after a
    // click in it), without the break opportunities the popup puts into long runs.
    void setTextSelectable();
    // The form's 336 × 274 is where a popup starts: once configured, it grows in height until
    // all of its text shows at that width (never beyond the screen's height).
    void growToFitText();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::PopupDialog> ui;
};
