#pragma once

#include <QComboBox>

// The drive list: a combo box that says "No drive detected", in the disabled text colour, while
// it holds no item. A drive's text too long for the field loses its middle, not its end; the
// whole text is the field's tooltip and accessible description.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    // What the edit field shows and in which colour; paintEvent draws exactly this.
    QString shownText() const;
    QColor shownTextColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the text goes, past the icon; `option` as initStyleOption fills it.
    QRect textRect(const class QStyleOptionComboBox& option) const;
    void describeCurrentItem();
};
