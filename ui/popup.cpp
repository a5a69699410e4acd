/*
 * Builds modal popups, waits for the user's answer and hands it back as a return value. In this
 * code run() is the one place that creates a dialog; ask() reduces its result to yes or no,
 * runAgainOrExit() adds a way out after repeated failures, and the remaining show functions fill
 * in texts and options. Control stays inside run() until the popup closes, and other events are
 * handled meanwhile. Separately, a static table describes popups by name for lookup, and one
 * stored handler, which has to be set first, carries overlay requests for the main window.
 */
#include "ui/popup.h"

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

// Expects a dialog that has its final size and still sits at the origin, because both go into the
// subtraction below. Without a main window the dialog is left where it is. Only the vertical
// position is kept within the screen; the horizontal one stays centred even if that reaches past
// an edge.
void centreOverMainWindow(QWidget* dialog)
{
    QWidget* window = Core::mainWindow();
    if (!window)
        return;
    // For a dialog at the origin its centre is half its size, so the difference is the top left
    // corner. With the window's centre at (700, 500) and a 400 x 300 dialog, whose centre is (199,
    // 149), this gives (501, 351).
    QPoint topLeft = window->geometry().center() - dialog->geometry().center();
    // A popup taller than the window may not rise above the screen: its header must stay in sight.
    if (QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With rows 0 to 1039
        // available and a height of 600, lowest is 440: a y of -50 becomes 0 and a y of 500
        // becomes 440. A height of 1200 would give -160; std::max lifts that to 0, since
        // std::clamp is undefined when its upper bound is below its lower one. Such a popup then
        // starts at the top and runs off the bottom.
        const int lowest = std::max(available.top(), available.bottom() + 1 - dialog->height());
        topLeft.setY(std::clamp(topLeft.y(), available.top(), lowest));
    }
    dialog->move(topLeft);
}

namespace {
// Returns a reference to the one stored handler, so that setOverlayHandler() can assign through it
// and requestOverlay() reads the same object. As a local static it is created on first use,
// whatever the order in which other globals are initialised.
std::function<void(QWidget*, bool)>& overlayHandler()
{
    static std::function<void(QWidget*, bool)> handler;
    return handler;
}
}

// There is a single slot: a new handler replaces the previous one, and an empty function switches
// overlay requests off again.
void setOverlayHandler(std::function<void(QWidget* mainWindow, bool visible)> handler)
{
    overlayHandler() = std::move(handler);
}

// Does nothing until there is both a main window and a handler, so it may be called early in the
// start.
void requestOverlay(bool visible)
{
    QWidget* window = Core::mainWindow();
    // The handler is tested as well as the window because calling an empty std::function throws
    // std::bad_function_call.
    if (window && overlayHandler())
        overlayHandler()(window, visible);
}

// Blocks until the popup is closed and returns what exec() gave. The nested event loop keeps
// delivering timers, network replies and other events, so the caller's object may be gone by the
// time this returns; PageDownload therefore holds a QPointer to itself across its popups and tests
// it before touching a member.
int run(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
        const Options& options)
{
    // Created without a parent, so no other object deletes it: the delete after exec() is what
    // frees it, and any return added in between would leak the dialog.
    auto* dialog = new PopupDialog;
    dialog->setHeader(header);
    dialog->setLeftButtonText(leftButton);
    dialog->setRightButtonText(rightButton);
    // Qt::AutoText lets Qt decide from the text whether it is markup. Text from outside, such as a
    // network error, needs plainText or escaping by the caller, or a "<" in it may be read as a
    // tag.
    dialog->setText(text, options.plainText ? Qt::PlainText : Qt::AutoText);
    if (options.warning)
        dialog->showWarning();
    // Links win over selection: with both options set, only the links are enabled.
    if (options.linksEnabled)
        dialog->setLinksEnabled(true);
    else if (options.selectableText)
        dialog->setTextSelectable();
    if (options.helpContent) {
        // The lambda keeps its own copy of helpContent and calls it on each click, so the help is
        // put together when it is asked for and not when the popup opens. With the dialog as
        // context object, the connection ends with the dialog.
        QObject::connect(dialog->showNeedHelpButton(), &QPushButton::clicked, dialog,
                         [make = options.helpContent] { NeedHelpDialog::showHelp(make()); });
    }
    // Has to come after the texts and options, which decide how much room is needed, and before
    // centring, which calculates with the dialog's size.
    dialog->growToFitText();
    centreOverMainWindow(dialog);
    const int result = dialog->exec();
    delete dialog;
    return result;
}

// Only a result of 1 counts as yes, which callers take as the right button: PageDownload passes NO
// on the left and YES on the right. Every other result is a no.
bool ask(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
         const Options& options)
{
    return run(header, text, leftButton, rightButton, options) == 1;
}

// Returns true when the caller should try again and false once the program has been told to quit.
// Below FailuresBeforeWayOut the left text is empty and any answer, even a no from ask(), means
// again; from that count on, a no means EXIT.
bool runAgainOrExit(const QString& header, const QString& text, const QString& again, int failuresInARow,
                    const Options& options)
{
    const bool wayOut = failuresInARow >= FailuresBeforeWayOut;
    const QString exit = wayOut ? QCoreApplication::translate("Popup", "EXIT") : QString();
    // The order matters: ask() stands first so that the popup is shown in either case, and wayOut
    // only decides what a no means.
    if (ask(header, text, exit, again, options) || !wayOut)
        return true;
    // This only tells the event loop to end and then returns, so code after the call still runs.
    // The false result is how callers learn not to start another attempt.
    QCoreApplication::exit(0);
    return false;
}

// There is nothing to choose, so the left text is empty and the result of run() is dropped.
void showError(const QString& message, bool plainText)
{
    Options options;
    options.plainText = plainText;
    run(QCoreApplication::translate("Popup", "Error"), message, QString(),
        QCoreApplication::translate("Popup", "\u227A BACK"), options);
}

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. Names should be unique, because findListed() stops at the first match. Headers are stored
// as translation context and source text, not translated here, so that listedHeader() follows the
// language in use when it is called.
const QList<Listed>& listed()
{
    static const QList<Listed> popups {
        { "update-required", PageId::HighSpeedConnectionRequiredPage, "HighSpeedConnectionRequiredPage", "Update Required",
          "core/highspeedconnectionrequiredpage.cpp",
          "the version document names a minimum above this program's version" },
        { "update-available", PageId::HighSpeedConnectionRequiredPage, "HighSpeedConnectionRequiredPage", "Update Available",
          "core/highspeedconnectionrequiredpage.cpp",
          "the version document names a newer current version" },

        { "lookup-failed", PageId::ProductLookupPage, "Popup", "Error",
          "core/productlookuppage.cpp",
          "the service does not answer the lookup" },
        { "lookup-refused", PageId::ProductLookupPage, "Popup", "Error",
          "core/productlookuppage.cpp",
          "the service refuses the product key" },
        { "lookup-corrupted", PageId::ProductLookupPage, "Popup", "Error",
          "core/productlookuppage.cpp",
          "the product description is not valid JSON" },
        { "product-notice", PageId::ProductLookupPage, "ProductLookupPage", "Information",
          "core/productlookuppage.cpp",
          "the product description carries a notice" },

        { "basecamp-required", PageId::UpdateFirmwarePage, "BaseCampCheck", "Garmin BaseCamp Required",
          "ui/basecampcheck.cpp",
          "a PC product goes on without BaseCamp installed" },

        { "gps-unit-refused", PageId::InsertSDPage, "InsertSDPage", "This Is Your GPS",
          "pages/sd/insertsdpage.cpp",
          "the chosen drive is a GPS unit" },
        { "read-only-card", PageId::InsertSDPage, "Popup", "Error",
          "pages/sd/insertsdpage.cpp",
          "the chosen card is write-protected" },

        { "card-no-room", PageId::DownloadMapSDPage, "Popup", "Error",
          "pages/sd/downloadmapsdpage.cpp",
          "the card has too little free space" },
        { "card-gone", PageId::DownloadMapSDPage, "Popup", "Error",
          "pages/sd/downloadmapsdpage.cpp",
          "the card was taken out before its map is downloaded" },
        { "card-space-unreadable", PageId::DownloadMapSDPage, "Popup", "Error",
          "pages/sd/downloadmapsdpage.cpp",
          "the card is there but its free space cannot be read" },
        { "card-size-failed", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the size of the card's map cannot be learnt" },
        { "card-temp-space", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the temporary folder has no room for the card's map" },
        { "card-temp-space-unreadable", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the free space of the temporary folder's disk cannot be read" },
        { "card-temp-folder-unusable", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the card's map cannot be written into the temporary folder" },
        { "card-download-failed", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the card's map download breaks off" },
        { "card-download-disk-full", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the disk of the temporary folder fills up while the card's map is downloaded" },
        { "card-map-corrupt", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the card's map does not match its digest" },
        { "card-transfer-failed", PageId::DownloadMapSDPage, "Popup", "Error",
          "pages/sd/downloadmapsdpage.cpp",
          "the copy to the card fails" },
        { "card-transfer-report-failed", PageId::DownloadMapSDPage, "Popup", "Error",
          "ui/reportsender.cpp",
          "the service does not take the report of the card's transfer" },
        { "card-version-report-failed", PageId::InformNewSDVersionPage, "Popup", "Error",
          "ui/reportsender.cpp",
          "the service does not take the report of the card's new version" },

        { "install-map-on-pc", PageId::CloseGarminPage, "CloseGarminPage", "Install Map on %1?",
          "pages/sd/closegarminpage.cpp",
          "a card product reaches the PC map's check" },
        { "view-map-on-pc", PageId::ViewMapOnPCPage, "ViewMapOnPCPage", "View Map on %1?",
          "pages/sd/viewmaponpcpage.cpp",
          "the card flow offers the map on the PC" },
        { "basecamp-required-for-card", PageId::ViewMapOnPCPage, "BaseCampCheck", "Garmin BaseCamp Required",
          "ui/basecampcheck.cpp",
          "the map is to be viewed on the PC without BaseCamp installed" },
        { "transfer-to-gps", PageId::MajorReleaseAvailablePage, "MajorReleaseAvailablePage", "Transfer To GPS",
          "pages/pc/majorreleaseavailablepage.cpp",
          "the page after the map's status offers the transfer to the GPS unit" },

        { "gps-data-offer", PageId::DownloadGPSDataPage, nullptr, nullptr,
          "pages/companion/downloadgpsdatapage.cpp",
          "the product has additional GPS data" },
        { "gps-data-space", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the download folder has no room" },
        { "gps-data-size-failed", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the size of the GPS data cannot be learnt" },
        { "gps-data-download-failed", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the GPS data download breaks off" },
        { "gps-data-download-disk-full", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the disk fills up while the GPS data is downloaded" },
        { "gps-data-folder-unusable", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the download folder cannot be made or written to" },
        { "gps-data-space-unreadable", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the free space of the download folder's disk cannot be read" },
        { "gps-data-corrupt", PageId::DownloadGPSDataPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the GPS data is no archive" },
        { "gps-data-disk-full", PageId::DownloadGPSDataPage, "Popup", "Error",
          "pages/companion/downloadgpsdatapage.cpp",
          "the disk fills up while the GPS data is unpacked" },

        { "basecamp-space", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the installer's folder has no room" },
        { "basecamp-size-failed", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the size of the installer cannot be learnt" },
        { "basecamp-space-unreadable", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the free space of the installer's disk cannot be read" },
        { "basecamp-folder-unusable", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the download folder cannot be made or written to" },
        { "basecamp-download-failed", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the installer's download breaks off" },
        { "basecamp-download-disk-full", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the disk fills up while the installer is downloaded" },
        { "basecamp-corrupt", PageId::DownloadBaseCampPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the installer does not match its digest" },

        { "map-space", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the map folder's disk has no room" },
        { "map-size-failed", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the size of the map cannot be learnt" },
        { "map-space-unreadable", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the free space of the map folder's disk cannot be read" },
        { "map-staging-folder-unusable", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the folder the map is downloaded to cannot be emptied or made" },
        { "map-download-failed", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the map's download breaks off" },
        { "map-download-disk-full", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the disk fills up while the map is downloaded" },
        { "map-corrupt", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/pagedownload.cpp",
          "the map does not match its digest" },
        { "map-not-installed", PageId::DownloadMapPCPage, "Popup", "Error",
          "pages/pc/downloadmappcpage.cpp",
          "the new map cannot take the installed one's place" },
        { "map-disk-full", PageId::DownloadMapPCPage, "Popup", "Error",
          "pages/pc/downloadmappcpage.cpp",
          "the disk fills up while the map is unpacked" },
        { "map-report-failed", PageId::DownloadMapPCPage, "Popup", "Error",
          "ui/reportsender.cpp",
          "the service does not take the report of the new map version" },

        { "link-not-opened", PageId::ThankYouPage, "Popup", "Link Not Opened",
          "app/mainwindow.cpp",
          "no browser opens a web address (any link or button that opens one; here the review)" },

        { "already-running", PageId::EndOfPages, "SingleInstance", "Cartavolta is already running",
          "app/singleinstance.cpp",
          "the program is started while it runs already (shown by the second one, before its window)" },
        { "replaced-map-not-deleted", PageId::EndOfPages, "Startup", "Replaced map not deleted",
          "app/startup.cpp",
          "a start finds what a replaced map left that could not be deleted" },
    };
    return popups;
}

// Compares the whole name, case included: "map-space" is found, "Map-Space" gives nullptr. The
// pointer leads into the static table, so the caller must not delete it.
const Listed* findListed(const QString& name)
{
    // Iterates by reference because the address of the element is returned; a copy would be gone
    // after the loop.
    for (const Listed& popup : listed()) {
        if (name == QLatin1String(popup.name))
            return &popup;
    }
    return nullptr;
}

// Gives the header in the current language, or an empty string for an entry without one, such as
// "gps-data-offer". With a platform name of "Windows", an untranslated "View Map on %1?" becomes
// "View Map on Windows?".
QString listedHeader(const Listed& popup)
{
    if (!popup.headerContext || !popup.header)
        return {};
    QString header = QCoreApplication::translate(popup.headerContext, popup.header);
    // Looks for the marker in the translated text, since that is the string to be filled.
    // QString::arg() on a string without a marker would log a warning.
    if (header.contains(QLatin1String("%1")))
        header = header.arg(Core::platformName());
    return header;
}

void showUnopenedLink(const QUrl& url)
{
    Options options;
    options.selectableText = true;
    // Percent-encoded, so that the address survives being pasted elsewhere: a path "/a b" becomes
    // "/a%20b".
    const QString address = url.toString(QUrl::FullyEncoded);
    // COPY ADDRESS is the left button, for which ask() returns false, hence the negation. The
    // address is escaped because it is joined to markup: a "&" between query parameters is passed
    // as "&amp;" and shown as "&".
    const bool copy = !ask(QCoreApplication::translate("Popup", "Link Not Opened"),
                           QCoreApplication::translate("Popup", "No web browser opened this address. You can copy it "
                                                                "into a browser yourself:")
                               + QStringLiteral("<br><br>") + address.toHtmlEscaped(),
                           QCoreApplication::translate("Popup", "COPY ADDRESS"),
                           QCoreApplication::translate("Popup", "\u227A BACK"), options);
    // The clipboard gets the unescaped address, not the HTML form used in the popup.
    if (copy)
        QGuiApplication::clipboard()->setText(address);
}

// The caller keeps the count of failures in a row and passes it in, as nothing is remembered here.
// True means BACK was pressed or no way out was offered yet, and the caller may repeat its step;
// after false it should leave things alone, as the program is ending.
bool showRepeatedError(const QString& message, int failuresInARow, bool plainText)
{
    Options options;
    options.plainText = plainText;
    return runAgainOrExit(QCoreApplication::translate("Popup", "Error"), message,
                          QCoreApplication::translate("Popup", "\u227A BACK"), failuresInARow, options);
}

}
