#include "pages/uninstall/wrappingitemdelegate.h"

#include "ui/linebreaks.h"

#include <QAbstractItemView>
#include <QListView>
#include <algorithm>

WrappingItemDelegate::WrappingItemDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void WrappingItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
    // Shown with places to break; the item's own text (the folder's name) stays as it is.
    option->text = LineBreaks::inPlainText(option->text);
}

QSize WrappingItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured at the width the list gives its items, less the spacing on both sides.
    const auto* list = qobject_cast<const QListView*>(m_view);
    const int spacing = list ? list->spacing() : 0;
    QStyleOptionViewItem atWidth(option);
    atWidth.rect.setWidth(std::max(1, m_view->viewport()->width() - 2 * spacing));
    QSize size = QStyledItemDelegate::sizeHint(atWidth, index);
    size.setWidth(std::min(size.width(), atWidth.rect.width()));
    return size;
}
