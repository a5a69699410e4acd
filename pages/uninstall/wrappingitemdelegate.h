#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Shows the items of a list wrapped at the list's width instead of running past its edge: a
// map's name can be longer than the list is wide, and may have no space to break at.
class WrappingItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit WrappingItemDelegate(QAbstractItemView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QAbstractItemView* m_view;
};
