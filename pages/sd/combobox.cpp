/*
 * Paints the combo box in steps instead of leaving it to QComboBox, so that the text can differ
 * from the current item. The style draws the frame and arrow first, then the icon and the text go
 * into the edit field, with shownText() and shownTextColor() supplying the placeholder.
 */
#include "pages/sd/combobox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

QString ComboBox::shownText() const
{
    // The index decides, not the item count: a filled list with nothing selected shows the
    // placeholder too.
    return currentIndex() == -1 ? tr("No drive detected") : currentText();
}

QColor ComboBox::shownTextColor() const
{
    return palette().color(currentIndex() == -1 ? QPalette::Disabled : QPalette::Normal, QPalette::Text);
}

void ComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(palette().color(QPalette::Text));

    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QStyle* proxy = style()->proxy();
    // This draws the frame and arrow but no label, which is why icon and text follow separately.
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);

    QRect editRect = proxy->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    // Long text must not run over the arrow; the save() and restore() pair limits the clip to the
    // label.
    painter.setClipRect(editRect);

    // The icon as the standard label drawing places it, with the text moved past it.
    if (!option.currentIcon.isNull()) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = option.currentIcon.pixmap(option.iconSize, mode);
        QRect iconRect(editRect);
        iconRect.setWidth(option.iconSize.width() + 4);
        // alignedRect() mirrors the position, so in a right-to-left layout the icon sits at the
        // right edge.
        iconRect = QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter, iconRect.size(), editRect);
        if (option.editable)
            painter.fillRect(iconRect, option.palette.brush(QPalette::Base));
        proxy->drawItemPixmap(&painter, iconRect, Qt::AlignCenter, pixmap);
        // The same width as the icon's rectangle: a 16 pixel icon moves the text by 20, to the
        // left in a right-to-left layout.
        const int shift = option.iconSize.width() + 4;
        if (option.direction == Qt::RightToLeft)
            editRect.translate(-shift, 0);
        else
            editRect.translate(shift, 0);
    }

    if (currentIndex() == -1)
        painter.setPen(shownTextColor());
    // NoRole: the text takes the painter's pen, so the placeholder keeps its disabled colour.
    proxy->drawItemText(&painter, editRect.adjusted(1, 0, -1, 0),
                        QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter), option.palette,
                        option.state & QStyle::State_Enabled, currentIndex() == -1 ? shownText() : option.currentText,
                        QPalette::NoRole);
    painter.restore();
}
