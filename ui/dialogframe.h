#pragma once

#include <QFrame>

// A dialog's frame drawn above its contents: a dialog's children fill it edge to edge and would
// hide its own border all but where they leave a gap. The frame's look comes from the style
// sheet (QFrame#DialogFrame); it takes no mouse and no focus.
class DialogFrame : public QFrame
{
    Q_OBJECT

public:
    explicit DialogFrame(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
