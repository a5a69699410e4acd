#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class PopupDialog;

// What a test saw of one popup.
struct PopupRecord
{
    QString header;       // as shown: upper case
    QString text;         // as given, without the break opportunities the popup adds
    QString leftButton;   // empty when hidden
    QString rightButton;  // empty when hidden
    bool warningShown = false;
    bool needHelpShown = false;
};

// Answers the wizard's popups as a user would: waits for the running PopupDialog, records what it
// shows and presses one of its buttons. Answers are taken in the order they were queued.
//
// A popup that comes while no answer is queued is one nobody expected: it fails the running test
// at once, naming the popup (header and text), and is closed as if dismissed, so that the test
// goes on to its end instead of hanging in the popup's modal loop. Dismissing may be the program's
// way out (an "again or exit" popup quits): the answerer takes that quit back when it goes, or
// every later modal loop of the test program would return at once and the next tests fail for
// no fault of theirs. A popup an action left open (see handle) is not taken for a new one.
class PopupAnswerer : public QObject
{
    Q_OBJECT

public:
    enum Button { Left, Right };

    explicit PopupAnswerer(QObject* parent = nullptr);
    ~PopupAnswerer() override;

    // Queue an answer for the next popup.
    void press(Button button);
    // Queue an action on the next popup (it may open the help dialog, press keys...); the
    // action itself must close the popup or queue nothing more for it.
    void handle(std::function<void(PopupDialog*)> action);

    // Waits until `count` popups in all were answered; false on timeout.
    bool waitForAnswered(int count, int timeoutMs = 10000);

    const QList<PopupRecord>& records() const { return m_records; }
    int pending() const { return int(m_answers.size()); }
    // The popups nobody expected, in the order they came.
    const QList<PopupRecord>& unexpected() const { return m_unexpected; }
    // What is done with a popup nobody expected, in place of failing the test and closing it;
    // the handler must close the popup. For runs outside a test function (the page gallery).
    void onUnexpectedPopup(std::function<void(PopupDialog*, const PopupRecord&)> handler);

    static PopupRecord read(PopupDialog* dialog);
    // The popup that is running now, if any.
    static PopupDialog* runningPopup();

private:
    void poll();
    void refuse(PopupDialog* dialog);

    QTimer m_timer;
    QList<std::function<void(PopupDialog*)>> m_answers;
    QList<PopupRecord> m_records;
    QList<PopupRecord> m_unexpected;
    std::function<void(PopupDialog*, const PopupRecord&)> m_unexpectedHandler;
    // The popup answered last. Guarded: null once that popup is gone, so a new popup built at
    // the same address is never taken for it.
    QPointer<PopupDialog> m_last;
};
