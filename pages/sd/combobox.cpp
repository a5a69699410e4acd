/*
 * Paints the combo box by hand so that an empty list shows a placeholder and long text is elided
 * in the middle. The style draws the frame and arrow; the icon and text are then drawn inside the
 * edit field. shownText() and paintEvent() both take their width from textRect(), so the text is
 * cut to the space it is drawn in. The tooltip and accessible description are refreshed
 * separately, on changes of item, text or language.
 */
#include "pages/sd/combobox.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Both signals are needed: two items may share a text, and the current item's text may change
    // while its index stays.
    connect(this, &QComboBox::currentIndexChanged, this, &ComboBox::describeCurrentItem);
    connect(this, &QComboBox::currentTextChanged, this, &ComboBox::describeCurrentItem);
    // An empty box has emitted no signal yet, so its description is set here.
    describeCurrentItem();
}

QString ComboBox::shownText() const
{
    if (currentIndex() == -1)
        return tr("No drive detected");
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, textRect(option).width());
}

QColor ComboBox::shownTextColor() const
{
    return palette().color(currentIndex() == -1 ? QPalette::Disabled : QPalette::Normal, QPalette::Text);
}

void ComboBox::describeCurrentItem()
{
    const QString whole = currentIndex() == -1 ? tr("No drive detected") : currentText();
    setToolTip(currentIndex() == -1 ? QString() : whole);
    setAccessibleDescription(whole);
}

void ComboBox::changeEvent(QEvent* event)
{
    // The placeholder is translated text stored in the accessible description, so it has to be set
    // again in the new language.
    if (event->type() == QEvent::LanguageChange)
        describeCurrentItem();
    QComboBox::changeEvent(event);
}

QRect ComboBox::textRect(const QStyleOptionComboBox& option) const
{
    QRect editRect = style()->proxy()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) {
        // The icon's width plus a 4-pixel gap. With a 16-pixel icon and a field from x = 4 to 100,
        // the text runs from 25 to 99, or from 5 to 79 right to left, after the 1-pixel margins.
        const int shift = option.iconSize.width() + 4;
        if (option.direction == Qt::RightToLeft)
            editRect.setRight(editRect.right() - shift);
        else
            editRect.setLeft(editRect.left() + shift);
    }
    return editRect.adjusted(1, 0, -1, 0);
}

void ComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(palette().color(QPalette::Text));

    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QStyle* proxy = style()->proxy();
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);

    const QRect editRect = proxy->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    // Keeps a large icon or text from painting over the frame and arrow; restore() below lifts the
    // clip.
    painter.setClipRect(editRect);

    // The icon as the standard label drawing places it, with the text moved past it.
    if (!option.currentIcon.isNull()) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = option.currentIcon.pixmap(option.iconSize, mode);
        QRect iconRect(editRect);
        iconRect.setWidth(option.iconSize.width() + 4);
        iconRect = QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter, iconRect.size(), editRect);
        if (option.editable)
            painter.fillRect(iconRect, option.palette.brush(QPalette::Base));
        proxy->drawItemPixmap(&painter, iconRect, Qt::AlignCenter, pixmap);
    }

    if (currentIndex() == -1)
        painter.setPen(shownTextColor());
    // NoRole: the text takes the painter's pen, so the placeholder keeps its disabled colour.
    proxy->drawItemText(&painter, textRect(option),
                        QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter), option.palette,
                        option.state & QStyle::State_Enabled, shownText(), QPalette::NoRole);
    painter.restore();
}
