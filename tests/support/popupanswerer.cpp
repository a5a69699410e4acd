/*
 * A timer looks for a running popup every 10 ms; it also fires inside the popup's own modal loop,
 * which is how a test blocked in that loop still gets its answer. Each new popup is recorded and
 * handed to the oldest queued action, or refused when the queue is empty. Answers must therefore
 * be queued before the step that opens the popup.
 */
#include "popupanswerer.h"

#include "app/popupdialog.h"
#include "programexit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

PopupAnswerer::PopupAnswerer(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &PopupAnswerer::poll);
    m_timer.start();
}

PopupAnswerer::~PopupAnswerer()
{
    // Only a popup closed by refuse() itself can have left a quit to take back here; with a
    // handler set, closing is the handler's affair.
    if (!m_unexpected.isEmpty() && !m_unexpectedHandler)
        forgetProgramEnd();
}

void PopupAnswerer::press(Button button)
{
    handle([button](PopupDialog* dialog) {
        const char* name = button == Left ? "LeftPopupButton" : "RightPopupButton";
        auto* target = dialog->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(target && target->isVisible(), "the button to press is not shown");
        target->click();
    });
}

void PopupAnswerer::handle(std::function<void(PopupDialog*)> action)
{
    m_answers.append(std::move(action));
}

bool PopupAnswerer::waitForAnswered(int count, int timeoutMs)
{
    // Counts from the answerer's creation, without the unexpected popups. A record is added before
    // its action runs, so true does not yet mean that the popup has closed.
    return QTest::qWaitFor([&] { return m_records.size() >= count; }, timeoutMs);
}

PopupDialog* PopupAnswerer::runningPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<PopupDialog*>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

PopupRecord PopupAnswerer::read(PopupDialog* dialog)
{
    PopupRecord record;
    const auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(QLatin1String(name)); };
    const auto button = [dialog](const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); };
    record.header = label("PopupHeaderLabel")->text();
    // The zero-width break opportunities a popup puts into long runs (folders) are not read.
    record.text = label("TextLabel")->text().remove(QChar(0x200B));
    QPushButton* left = button("LeftPopupButton");
    QPushButton* right = button("RightPopupButton");
    // Visibility depends on the parents as well, so a popup must be read while it is shown; after
    // closing, both texts would come out empty.
    record.leftButton = left->isVisible() ? left->text() : QString();
    record.rightButton = right->isVisible() ? right->text() : QString();
    record.warningShown = label("InfoLabel")->isVisible();
    record.needHelpShown = button("NeedHelpButton")->isVisible();
    return record;
}

void PopupAnswerer::onUnexpectedPopup(std::function<void(PopupDialog*, const PopupRecord&)> handler)
{
    m_unexpectedHandler = std::move(handler);
}

void PopupAnswerer::refuse(PopupDialog* dialog)
{
    const PopupRecord record = read(dialog);
    // Kept whether or not a handler is set, so unexpected() lists the popup in both cases.
    m_unexpected.append(record);
    if (m_unexpectedHandler) {
        m_unexpectedHandler(dialog, record);
        return;
    }
    const QString message = QStringLiteral("a popup nobody expected: %1: %2").arg(record.header, record.text);
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    dialog->done(QDialog::Rejected);
}

void PopupAnswerer::poll()
{
    PopupDialog* dialog = runningPopup();
    // Answer a popup only when it is the modal one (not one a help dialog covers) and only once.
    if (!dialog || dialog == m_last || QApplication::activeModalWidget() != dialog)
        return;
    // Set before the popup is dealt with, so that later ticks pass it over if the action leaves it
    // open.
    m_last = dialog;
    if (m_answers.isEmpty()) {
        refuse(dialog);
        return;
    }
    m_records.append(read(dialog));
    // Taken off the queue before it runs, so pending() no longer counts it and the action can
    // queue further answers itself.
    const auto action = m_answers.takeFirst();
    action(dialog);
}
