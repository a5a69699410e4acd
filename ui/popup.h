#pragma once

#include "core/pageid.h"

#include <QList>
#include <QString>
#include <functional>

class QUrl;
class QWidget;

// The one way the wizard puts a popup in front of the user: create, configure,
// centre over the main window, run modally, delete.
namespace Popup {

struct Options
{
    bool warning = false;       // the "may take many hours" line with its warning sign
    bool linksEnabled = false;  // links in the text open in the browser
    bool plainText = false;     // the text is shown as written, markup and all (texts from outside)
    bool selectableText = false; // the text can be selected and copied with the mouse
    // When set, the popup shows its "Need Help?" button; a click opens the help dialog
    // around the widget this returns (a new one for every click).
    std::function<QWidget*()> helpContent;
};

// Returns 1 when the right button was pressed, 0 otherwise. An empty button text hides that button.
int run(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
        const Options& options = {});
// The popup as a question: true when the user pressed the right button (YES, NEXT, TRY AGAIN...),
// false for the left one or when the popup was closed otherwise.
bool ask(const QString& header, const QString& text, const QString& leftButton, const QString& rightButton,
         const Options& options = {});

// From this many identical failures in a row on, a popup that offers a step again also offers
// a way out: with the network down or a vendor slip that never goes away, the same popup would
// otherwise come back for ever, and the window's close cross is under it.
constexpr int FailuresBeforeWayOut = 3;

// The popup of a step the wizard repeats after an error: `again` (the right button) asks for
// the step once more. From the FailuresBeforeWayOut-th failure in a row on, the left button
// offers EXIT, which ends the program as the window's close cross does. True when the user
// asked for the step again; false after EXIT, when the caller must do nothing more.
bool runAgainOrExit(const QString& header, const QString& text, const QString& again, int failuresInARow,
                    const Options& options = {});

// The standard error popup (≺ BACK). `plainText`: the message comes from outside (the service)
// and is shown as text, whatever markup it holds.
void showError(const QString& message, bool plainText = false);

// The error popup of a step that is offered again (≺ BACK), counting `failuresInARow`
// identical failures: from the FailuresBeforeWayOut-th on it also offers EXIT (runAgainOrExit).
bool showRepeatedError(const QString& message, int failuresInARow, bool plainText = false);

// Tells the user that no browser opened `url`, and shows the address so that it can be copied
// (selected in the text, or whole with the popup's COPY ADDRESS).
void showUnopenedLink(const QUrl& url);

// One popup of the wizard, as the list of every popup it can show names it.
struct Listed
{
    const char* name;           // how the tests and the gallery call it: "lookup-failed"
    PageId page;                // the page that shows it; EndOfPages: the start shows it, over
                                // whatever page comes first or before the window
    const char* headerContext;  // the translation context of its header; null: the header is a
                                // text of the product's (the name of its GPS data)
    const char* header;         // as asked for, before translation and upper-casing; "%1" stands
                                // for the platform's name (Core::platformName)
    const char* shownFrom;      // the source file whose call of the popup helper shows it
    const char* cause;          // what brings it about on that page
};

// Every popup the wizard can show, once each, grouped by the page that shows it. A popup added to
// the program is added here too: the text-fit test and the gallery go through this list and fail
// on a popup they cannot bring about, so none is left unchecked; a test counts the popup helper's
// calls in every source file against the popups listed as shown from it.
const QList<Listed>& listed();
// The entry of that name; null when the list has none.
const Listed* findListed(const QString& name);
// Its header as the popup shows it in the language installed now, before upper-casing; empty
// when the header is the product's own text.
QString listedHeader(const Listed& popup);

// Moves a dialog that is about to be shown over the centre of the main window.
void centreOverMainWindow(QWidget* dialog);

// Asks the main window, when there is one, to count one more (or one less) dialog over it;
// it dims itself while any dialog exists.
void requestOverlay(bool visible);
// What does that counting, given by the main window (which lives above this library); without
// one, dialogs dim nothing.
void setOverlayHandler(std::function<void(QWidget* mainWindow, bool visible)> handler);

}
