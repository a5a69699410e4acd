/*
 * Frames a widget supplied by the caller in a frameless modal box centred over the main window.
 * showHelp runs the whole life of it: the dialog is built on the stack, given the content, and
 * blocks in exec until it is closed. Constructor and destructor raise and withdraw one overlay
 * request, so the main window stays dimmed while the dialog exists.
 */
#include "app/needhelpdialog.h"
#include "ui_needhelpdialog.h"

#include "ui/dialogframe.h"
#include "ui/popup.h"
#include "core/core.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QTimer>

NeedHelpDialog::NeedHelpDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::NeedHelpDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);

    // A widget keeps the layout it already has, so the form's own must go before the new grid can
    // install itself.
    delete ui->ContainerWidget->layout();
    auto* layout = new QGridLayout(ui->ContainerWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(QStringLiteral(":/images/background.png"))));
    setPalette(background);

    // Centred once the modal run has shown and laid out the dialog.
    QTimer::singleShot(0, this, &NeedHelpDialog::centreOverMainWindow);
    new DialogFrame(this);
    Popup::requestOverlay(true);

    // Read as written: a reader spells out a word in capitals.
    setAccessibleName(tr("Need help?"));
    ui->CloseButton->setAccessibleName(tr("Close"));
    connect(ui->CloseButton, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

NeedHelpDialog::~NeedHelpDialog()
{
    ui.reset();
    // Pairs with the constructor's request. MainWindow counts them: closing help that was opened
    // from a popup takes the count from 2 to 1, and the popup's dimming stays.
    Popup::requestOverlay(false);
}

void NeedHelpDialog::setContentWidget(QWidget* content)
{
    if (!content)
        return;
    content->setParent(ui->ContainerWidget);
    ui->ContainerWidget->layout()->addWidget(content);
}

void NeedHelpDialog::centreOverMainWindow()
{
    if (QWidget* window = Core::mainWindow()) {
        const QPoint centre = window->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
}

void NeedHelpDialog::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
    QDialog::mousePressEvent(event);
}

void NeedHelpDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(event);
}

void NeedHelpDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(event);
    QDialog::mouseMoveEvent(event);
}

void NeedHelpDialog::showHelp(QWidget* content)
{
    if (!content)
        return;
    NeedHelpDialog dialog;
    dialog.setContentWidget(content);
    // The content is a child of the dialog by now and is destroyed with it on return, so the
    // caller must not use its pointer afterwards.
    dialog.exec();
}
