#pragma once

#include <QComboBox>

// The drive list: a combo box that says "No drive detected", in the disabled text colour, while
// it holds no item.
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
};
