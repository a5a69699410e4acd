#include "ui/keyboardnavigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <algorithm>

namespace {

// The buttons that carry a page forward, most telling first.
const char* const forwardButtons[] = {
    "NextButton", "ContinueButton", "UpdateNowButton", "InstallUpdateButton", "LearMoreButton", "UninstallButton",
};

constexpr char ForwardWatchProperty[] = "cartavoltaForwardButtonWatched";

QList<QAbstractButton*> forwardButtonsOf(QWidget* page)
{
    QList<QAbstractButton*> found;
    for (const char* name : forwardButtons) {
        if (auto* button = page->findChild<QAbstractButton*>(QLatin1String(name)))
            found << button;
    }
    return found;
}

// Hands the focus from the page to a forward button once it is enabled; a control the user has
// moved to keeps it (a tick in a list must not turn the next Space into UNINSTALL).
class ForwardButtonTakesFocus : public QObject
{
public:
    explicit ForwardButtonTakesFocus(QWidget* page)
        : QObject(page)
        , m_page(page)
    {
        for (QAbstractButton* button : forwardButtonsOf(page))
            button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (event->type() != QEvent::EnabledChange || !button || !button->isEnabled() || !button->isVisibleTo(m_page))
            return false;
        // The window's own record: it holds while a popup has the keyboard.
        QWidget* focus = m_page->window()->focusWidget();
        if (!focus || focus == m_page || !m_page->window()->isAncestorOf(focus))
            button->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QWidget* m_page;
};

bool takesTabFocus(const QWidget* widget, const QWidget* page)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(page);
}

QList<QWidget*> focusableControls(QWidget* page)
{
    QList<QWidget*> controls;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        // A control's own parts (a combo box's line edit, a list's viewport) follow their owner.
        if (child->focusProxy() || !takesTabFocus(child, page))
            continue;
        bool partOfControl = false;
        for (QWidget* up = child->parentWidget(); up && up != page; up = up->parentWidget())
            partOfControl = partOfControl || takesTabFocus(up, page);
        if (!partOfControl)
            controls << child;
    }
    return controls;
}

// Top to bottom; controls whose tops lie within half a control's height form one row, read
// left to right.
QList<QWidget*> inReadingOrder(QWidget* page)
{
    struct Placed
    {
        QWidget* widget;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget* control : focusableControls(page))
        placed.append({ control, QRect(control->mapTo(page, QPoint()), control->size()) });
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });

    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < placed.size();) {
        const QRect& first = placed[start].rect;
        qsizetype end = start + 1;
        while (end < placed.size() && placed[end].rect.top() < first.top() + std::max(1, first.height() / 2))
            ++end;
        std::stable_sort(placed.begin() + start, placed.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = start; i < end; ++i)
            ordered << placed[i].widget;
        start = end;
    }
    return ordered;
}

}

namespace KeyboardNavigation {

QWidget* mainControl(QWidget* page)
{
    if (!page)
        return nullptr;
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        if (takesTabFocus(edit, page) && !edit->isReadOnly())
            return edit;
    }
    for (const char* name : forwardButtons) {
        auto* button = page->findChild<QAbstractButton*>(QLatin1String(name));
        if (button && takesTabFocus(button, page))
            return button;
    }
    // With the way forward shut, what opens it: a choice (a list of cards, of products).
    // Text with links takes the focus too, but is read rather than acted on.
    const QList<QWidget*> ordered = inReadingOrder(page);
    for (QWidget* control : ordered) {
        if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control))
            return control;
    }
    for (QWidget* control : ordered) {
        if (!qobject_cast<QLabel*>(control))
            return control;
    }
    return ordered.isEmpty() ? nullptr : ordered.first();
}

void focusPage(QWidget* page)
{
    if (!page)
        return;
    QWidget* control = mainControl(page);
    if (!control) {
        // The page holds the keys itself: Enter and Space then press nothing.
        if (page->focusPolicy() == Qt::NoFocus)
            page->setFocusPolicy(Qt::StrongFocus);
        control = page;
    }
    control->setFocus(Qt::OtherFocusReason);
    if (!page->property(ForwardWatchProperty).toBool()) {
        page->setProperty(ForwardWatchProperty, true);
        new ForwardButtonTakesFocus(page);
    }
}

void orderByReading(QWidget* first, QWidget* page)
{
    if (!page)
        return;
    if (QLayout* layout = page->layout())
        layout->activate();
    QWidget* previous = first;
    for (QWidget* control : inReadingOrder(page)) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}

EnterPressesFocusedButton::EnterPressesFocusedButton(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool EnterPressesFocusedButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat())
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Dialogs have their own default button handling; leave theirs alone.
    if (!button || button->window() != m_window || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}
