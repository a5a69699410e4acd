/*
 * Builds, shows and disposes of the wizard's message boxes. Everything goes through run, which
 * configures a PopupDialog, sizes and centres it, and blocks until a button answers it. ask turns
 * that answer into a bool, true for the right button, and runAgainOrExit adds a way to quit after
 * repeated failures. The error and link messages supply texts and options to these.
 */
#include "app/popup.h"

#include "app/needhelpdialog.h"
#include "app/popupdialog.h"
#include "core/core.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace Popup {

void centreOverMainWindow(QWidget* dialog)
{
    QWidget* window = Core::mainWindow();
    if (!window)
        return;
    // The dialog's centre stands for half its size, which holds only while it is still at (0, 0).
    // A 336 × 274 dialog over an 800 × 600 window at (500, 300) gives (899, 599) - (167, 136) =
    // (732, 463).
    QPoint topLeft = window->geometry().center() - dialog->geometry().center();
    // A popup taller than the window may not rise above the screen: its header must stay in sight.
    if (QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        // The last y at which the whole dialog fits. For a dialog taller than the screen it would
        // fall above the top, and std::clamp needs its lower bound not to exceed the upper.
        const int lowest = std::max(available.top(), available.bottom() + 1 - dialog->height());
        topLeft.setY(std::clamp(topLeft.y(), available.top(), lowest));
    }
    dialog->move(topLeft);
}

void requestOverlay(bool visible)
{
    if (QWidget* window = Core::mainWindow())
        QMetaObject::invokeMethod(window, "setOverlayVisible", Qt::AutoConnection, Q_ARG(bool, visible));
}

int run(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
        const Options& options)
{
    auto* dialog = new PopupDialog;
    dialog->setHeader(header);
    dialog->setLeftButtonText(leftButton);
    dialog->setRightButtonText(rightButton);
    dialog->setText(text, options.plainText ? Qt::PlainText : Qt::AutoText);
    if (options.warning)
        dialog->showWarning();
    if (options.linksEnabled)
        dialog->setLinksEnabled(true);
    else if (options.selectableText)
        dialog->setTextSelectable();
    if (options.helpContent) {
        // The option is a function, not a widget: each click needs new content, because the help
        // dialog destroys what it showed.
        QObject::connect(dialog->showNeedHelpButton(), &QPushButton::clicked, dialog,
                         [make = options.helpContent] { NeedHelpDialog::showHelp(make()); });
    }
    // Measured only after texts, warning and help button are set, and centred only once the height
    // is final.
    dialog->growToFitText();
    centreOverMainWindow(dialog);
    const int result = dialog->exec();
    delete dialog;
    return result;
}

bool ask(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
         const Options& options)
{
    return run(header, text, leftButton, rightButton, options) == 1;
}

bool runAgainOrExit(const QString& header, const QString& text, const QString& again, int failuresInARow,
                    const Options& options)
{
    const bool wayOut = failuresInARow >= FailuresBeforeWayOut;
    const QString exit = wayOut ? QCoreApplication::translate("Popup", "EXIT") : QString();
    // Below the limit the left text is empty, which hides that button, and the result is true
    // whatever the popup returns. From the limit on, only the left button gets past this line.
    if (ask(header, text, exit, again, options) || !wayOut)
        return true;
    // This only asks the event loop to end and then returns, so a caller that gets false must stop
    // its own work.
    QCoreApplication::exit(0);
    return false;
}

void showError(const QString& message, bool plainText)
{
    Options options;
    options.plainText = plainText;
    run(QCoreApplication::translate("Popup", "Error"), message, QString(),
        QCoreApplication::translate("Popup", "\u227A BACK"), options);
}

void showUnopenedLink(const QUrl& url)
{
    Options options;
    options.selectableText = true;
    // The clipboard gets this form; the popup gets it HTML-escaped, since its text is markup and
    // an & in a query could be read as an entity.
    const QString address = url.toString(QUrl::FullyEncoded);
    const bool copy = !ask(QCoreApplication::translate("Popup", "Link Not Opened"),
                           QCoreApplication::translate("Popup", "No web browser opened this address. You can copy it "
                                                                "into a browser yourself:")
                               + QStringLiteral("<br><br>") + address.toHtmlEscaped(),
                           QCoreApplication::translate("Popup", "COPY ADDRESS"),
                           QCoreApplication::translate("Popup", "\u227A BACK"), options);
    if (copy)
        QGuiApplication::clipboard()->setText(address);
}

bool showRepeatedError(const QString& message, int failuresInARow, bool plainText)
{
    Options options;
    options.plainText = plainText;
    return runAgainOrExit(QCoreApplication::translate("Popup", "Error"), message,
                          QCoreApplication::translate("Popup", "\u227A BACK"), failuresInARow, options);
}

}
