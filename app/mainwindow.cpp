#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "ui/accessiblenames.h"
#include "ui/keyboardnavigation.h"
#include "app/overlaywidget.h"
#include "app/pagefactory.h"
#include "ui/popup.h"
#include "app/startup.h"
#include "core/appversion.h"
#include "core/core.h"
#include "core/languages.h"
#include "core/weblink.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags | Qt::FramelessWindowHint)
    , m_overlay(new OverlayWidget(this))
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    m_overlay->hide();
    // The window that shows the pages hands Core what builds them.
    Core::instance()->setPageFactory(&createPage);
    // A link no browser opened is not left without a word.
    WebLink::setFailureHandler(&Popup::showUnopenedLink);
    // Dialogs dim whichever main window they are shown over.
    Popup::setOverlayHandler([](QWidget* window, bool visible) {
        if (auto* mainWindow = qobject_cast<MainWindow*>(window))
            mainWindow->setOverlayVisible(visible);
    });

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Cartavolta ") + AppVersion::fullVersion);
    setWindowIcon(QIcon(QStringLiteral(":/icons/Cartavolta.ico")));

    // Dialogs and pages without a background of their own are white.
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    QApplication::setPalette(palette);

    registerFonts();

    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(QStringLiteral(":/images/background.png"))));
    setPalette(palette);

    setLogoImage(QString());

    connect(ui->CloseButton, &QToolButton::clicked, this, &QWidget::close);
    new EnterPressesFocusedButton(this);
    nameWindowParts();
    connect(Core::instance(), &Core::currentPageChanged, this, &MainWindow::onCurrentPageChanged);
    // The first page comes once the event loop runs, after the window is shown.
    QMetaObject::invokeMethod(this, &MainWindow::Initialization, Qt::QueuedConnection);
}

MainWindow::~MainWindow() = default;

// Named before the user chooses a language, and again once the chosen one is installed.
void MainWindow::nameWindowParts()
{
    ui->CloseButton->setAccessibleName(tr("Close"));
    ui->Logo->setAccessibleName(tr("Cartavolta logo"));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        nameWindowParts();
    QMainWindow::changeEvent(event);
}

void MainWindow::Initialization()
{
    Core::instance()->setCurrentPage(PageId::ChooseLanguagePage);
}

void MainWindow::onCurrentPageChanged(QWidget* newPage)
{
    QStackedWidget* container = ui->ContainerWidget;
    if (QWidget* current = container->currentWidget()) {
        container->removeWidget(current);
        if (current != ui->PlaceholderPage)
            delete current;
    }
    container->addWidget(newPage ? newPage : ui->PlaceholderPage);
    if (!newPage)
        return;
    AccessibleNames::nameControlParts(newPage);
    // Once the page is laid out: its controls in reading order, and the focus on the control
    // its keyboard user starts on. The close button takes no focus, so that no stray key quits.
    QTimer::singleShot(0, newPage, [this, newPage] {
        if (ui->ContainerWidget->currentWidget() != newPage)
            return;
        KeyboardNavigation::orderByReading(nullptr, newPage);
        AccessibleNames::nameButtons(newPage);
        KeyboardNavigation::focusPage(newPage);
    });
}

void MainWindow::setLogoImage(const QString& languageCode)
{
    // No language yet (or none hovered): the logo without words.
    const Language* language = Languages::byCode(languageCode);
    const QString file = language ? language->logo : QStringLiteral(":/images/logo-no.svg");
    ui->Logo->setPixmap(QIcon(file).pixmap(ui->Logo->size(), QIcon::Normal, QIcon::Off));
}

void MainWindow::setOverlayVisible(bool visible)
{
    // Two open dialogs bring the count to 2. Closing one makes it 1 and returns early below;
    // closing the other makes it 0 and hides the overlay.
    m_overlayRequests += visible ? 1 : -1;
    if (!visible && m_overlayRequests != 0)
        return;
    if (m_overlay)
        m_overlay->setVisible(visible);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(event);
    QMainWindow::mouseMoveEvent(event);
}
