/*
 * Walks the labels, push buttons, item views and text browsers shown in one window and compares
 * the room each text needs with the room its widget has. clippedTexts() picks the widgets and owns
 * the result list; the check functions get it by reference and append a line per problem, so one
 * widget can give several. Sizes and positions are read as they stand, so the window must be shown
 * and laid out before the call.
 */
#include "textfit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <cmath>

namespace {

// Text closer than this to the window's left or right edge looks cut, and touches its frame.
constexpr int EdgeGap = 8;

// Keeps a finding on one short line: up to 90 characters stay as they are, 91 or more become the
// first 87 plus three dots, which is 90 again.
QString shortText(QString text)
{
    // A zero-width space marks a place where a line may break. It would be invisible in the report
    // and still count towards the 90.
    text.remove(QChar(0x200B));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 90 ? text.left(87) + QStringLiteral("...") : text;
}

QString describe(const QWidget* widget, const QString& problem, const QString& text)
{
    // The four values go into a single arg() call, so a "%1" inside the widget's own text is not
    // taken for a placeholder.
    return QStringLiteral("%1 (%2): %3 — \"%4\"")
        .arg(widget->objectName().isEmpty() ? QStringLiteral("unnamed") : widget->objectName(),
             QString::fromLatin1(widget->metaObject()->className()), problem, shortText(text));
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

// The part of `widget` that its parents cut away, up to `window`; empty when none.
QString cutByParents(const QWidget* widget, const QWidget* window)
{
    // Moved by pos() at each step, the rectangle is in the coordinates of the parent it is
    // compared with. A label 100 wide at x 5 in a frame at x 90 is first tested at 5, then at 95;
    // in a window 180 wide it ends at 195 and is reported. The first parent that does not hold it
    // ends the search.
    QRect rect = widget->rect();
    // The loop stops at the window, because the window's own pos() is a place on the screen.
    for (const QWidget* w = widget; w != window && w->parentWidget(); w = w->parentWidget()) {
        rect.translate(w->pos());
        const QRect parentRect = w->parentWidget()->rect();
        if (!parentRect.contains(rect)) {
            return QStringLiteral("lies outside %1 (%2 at %3,%4 in %5)")
                .arg(w->parentWidget()->objectName(), sizeText(rect.size()))
                .arg(rect.x())
                .arg(rect.y())
                .arg(sizeText(parentRect.size()));
        }
    }
    return QString();
}

// The width the label's text takes on one line, unwrapped.
int naturalWidth(const QLabel* label)
{
    // Rich text is laid out in a document, since font metrics would count its tags as letters. For
    // AutoText, Qt's own guess decides which way to measure.
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        // A QTextDocument has a margin by default, which would be added to the width.
        document.setDocumentMargin(0);
        document.setHtml(text);
        return int(std::ceil(document.idealWidth()));
    }
    // Without Qt::TextSingleLine line breaks in the text are kept, so this is the width of its
    // longest line.
    return label->fontMetrics().size(0, text).width();
}

// Where the text is drawn across the label, as the window sees it.
std::pair<int, int> textSpan(const QLabel* label, const QWidget* window)
{
    const int margin = label->margin();
    QRect inside = label->contentsRect().adjusted(margin, 0, -margin, 0);
    // Resolves the alignment for the layout direction, so the code below can think in real left
    // and right, also in right-to-left windows.
    const Qt::Alignment horizontal = QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignHorizontal_Mask;
    // The indent is taken on the side the text is aligned to (half an x by default when framed).
    const int indent = label->indent() >= 0 ? label->indent()
                                            : (label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    if (horizontal & Qt::AlignLeft)
        inside.setLeft(inside.left() + indent);
    else if (horizontal & Qt::AlignRight)
        inside.setRight(inside.right() - indent);
    // A text wider than the room, such as a wrapped one, is taken to fill it: 300 px of text in
    // 200 px counts as 200. What does not fit is checkLabel()'s business.
    const int width = std::min(naturalWidth(label), inside.width());
    int left = inside.left();
    if (horizontal & Qt::AlignRight)
        left = inside.right() + 1 - width;
    else if (horizontal & (Qt::AlignHCenter | Qt::AlignJustify))
        left = inside.left() + (inside.width() - width) / 2;
    // The second value is one past the last pixel. Right-aligned text 50 px wide in a rectangle
    // whose right() is 199 starts at 150 and gives 150 to 200.
    const int windowLeft = label->mapTo(window, QPoint(left, 0)).x();
    return { windowLeft, windowLeft + width };
}

// Looks at size, parents and window edges in turn without stopping at the first problem, so a
// label can be reported for each.
void checkLabel(QLabel* label, const QWidget* window, QStringList& found)
{
    const QString text = label->text();
    if (text.isEmpty())
        return;
    const QSize size = label->size();
    if (label->wordWrap()) {
        // The height of wrapped text depends on the width, so it is asked for the width the label
        // really got.
        const int needed = label->heightForWidth(size.width());
        if (needed > size.height())
            found << describe(label, QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(size.height()), text);
        // A single long word can be cut although the height is enough, hence the separate look at
        // the width.
        const int widestWord = label->minimumSizeHint().width();
        if (widestWord > size.width())
            found << describe(label, QStringLiteral("a word needs %1 px of width, has %2").arg(widestWord).arg(size.width()),
                              text);
    } else {
        const QSize needed = label->sizeHint();
        if (needed.width() > size.width() || needed.height() > size.height())
            found << describe(label, QStringLiteral("needs %1, has %2").arg(sizeText(needed), sizeText(size)), text);
    }
    const QString cut = cutByParents(label, window);
    if (!cut.isEmpty())
        found << describe(label, cut, text);
    const auto [left, right] = textSpan(label, window);
    // In a window 400 px wide the text may span 8 to 392; a left of 7 or a right of 393 is
    // reported.
    if (left < EdgeGap || right > window->width() - EdgeGap)
        found << describe(label, QStringLiteral("text spans %1 to %2 px of a window %3 px wide").arg(left).arg(right).arg(window->width()),
                          text);
}

void checkButton(QPushButton* button, const QWidget* window, QStringList& found)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    // The style computes from this option, so it must carry whatever changes the contents
    // rectangle: state, text, icon and the default mark.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    // Inside the border and the padding the style sheet gives the button.
    const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // With TextShowMnemonic "&Next" is measured as "Next", since the ampersand marks the shortcut
    // and is not drawn.
    const QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    if (needed.width() > inside.width() || needed.height() > inside.height())
        found << describe(button, QStringLiteral("text needs %1, has %2").arg(sizeText(needed), sizeText(inside.size())),
                          text);
    const QString cut = cutByParents(button, window);
    if (!cut.isEmpty())
        found << describe(button, cut, text);
}

// A list shows its items whole, without a scroll bar to reach the rest of a line.
void checkItemView(QAbstractItemView* view, QStringList& found)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const int available = view->viewport()->width();
    // Goes through column 0 of every row under the root index, those scrolled out of sight
    // included.
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect rect = view->visualRect(index);
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.rect = rect;
        const QSize needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
        // An item starting at 4 px that needs 200 px ends at 204 and is too long for a viewport of
        // 190, even if its own rectangle is wide enough.
        if (rect.left() + needed.width() > available || rect.width() < needed.width() || rect.height() < needed.height()) {
            found << describe(view, QStringLiteral("an item needs %1, has %2 at %3 px of %4")
                                        .arg(sizeText(needed), sizeText(rect.size()))
                                        .arg(rect.left())
                                        .arg(available),
                              index.data().toString());
        }
    }
}

void checkTextBrowser(QTextBrowser* browser, QStringList& found)
{
    // The maximum stays 0 while the document fits the width. The report quotes the start of the
    // whole text, not the line that is too wide.
    if (browser->horizontalScrollBar()->maximum() > 0)
        found << describe(browser, QStringLiteral("a line is wider than the view"), browser->toPlainText());
}

}

namespace TextFit {

QStringList clippedTexts(QWidget* window)
{
    QStringList found;
    // isVisible() is also false under a hidden parent. The window() test leaves out dialogs that
    // are children of this window but windows of their own.
    const auto shown = [window](QWidget* widget) { return widget->isVisible() && widget->window() == window; };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (shown(label))
            checkLabel(label, window, found);
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (shown(button))
            checkButton(button, window, found);
    }
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        // The drop-down list of a combo box has a class private to Qt, so it is recognised by
        // name.
        if (shown(view) && !view->inherits("QComboBoxListView"))
            checkItemView(view, found);
    }
    for (QTextBrowser* browser : window->findChildren<QTextBrowser*>()) {
        if (shown(browser))
            checkTextBrowser(browser, found);
    }
    return found;
}

}
