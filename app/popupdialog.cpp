#include "app/popupdialog.h"

#include "ui/accessiblenames.h"
#include "ui/dialogframe.h"
#include "ui_popupdialog.h"

#include "ui/linebreaks.h"
#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/weblink.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace {

// Copies what is selected in a label as the user reads it: without the zero-width break
// opportunities put into long runs, which would break a copied address.
class CleanCopy final : public QObject
{
public:
    explicit CleanCopy(QLabel* label)
        : QObject(label)
        , m_label(label)
    {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            copy();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            QMenu menu(m_label);
            QAction* copyAction = menu.addAction(PopupDialog::tr("Copy"), this, &CleanCopy::copy);
            copyAction->setEnabled(m_label->hasSelectedText());
            menu.addAction(PopupDialog::tr("Select All"), m_label,
                           [label = m_label] { label->setSelection(0, int(label->text().size())); });
            menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }

    void copy() const
    {
        if (m_label->hasSelectedText())
            QGuiApplication::clipboard()->setText(m_label->selectedText().remove(QChar(0x200B)));
    }

private:
    QLabel* m_label;
};

} // namespace

PopupDialog::PopupDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PopupDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    showIllustration(ui->WarningPixmap, QStringLiteral(":/images/attention.svg"), QSize(50, 43));
    ui->NeedHelpButton->hide();
    ui->InfoLabel->hide();
    ui->WarningPixmap->hide();
    connect(ui->LeftPopupButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RightPopupButton, &QPushButton::clicked, this, &QDialog::accept);
    // The keys start on the button Enter presses: a stray Space must not take the way out.
    ui->RightPopupButton->setFocus(Qt::OtherFocusReason);
    new DialogFrame(this);
    Popup::requestOverlay(true);
}

PopupDialog::~PopupDialog()
{
    ui.reset();
    Popup::requestOverlay(false);
}

void PopupDialog::setHeader(const QString& text)
{
    QLabel* header = ui->PopupHeaderLabel;
    header->setText(text.toUpper());
    // Read as written: a reader spells out a word in capitals.
    setAccessibleName(text);
    header->ensurePolished(); // the 18 px of the style sheet must be in the font before measuring
    const int advance = header->fontMetrics().horizontalAdvance(header->text());
    if (advance > 0) {
        const int available = rect().width() - 24;
        const float scale = float(available) / float(advance);
        if (scale < 1.0f) {
            const int baseSize = header->font().pixelSize() > 0 ? header->font().pixelSize() : 18;
            long pixelSize = std::lround(baseSize * scale);
            header->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixelSize));
            // Small type is hinted wider than the scale says: a long header may still need a size less.
            while (pixelSize > 1 && header->fontMetrics().horizontalAdvance(header->text()) > available) {
                --pixelSize;
                header->setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixelSize));
            }
        }
    }
    if (text == tr("Error")) {
        QPalette palette;
        palette.setBrush(QPalette::All, header->foregroundRole(), QBrush(QColor(0xDC, 0x26, 0x2D)));
        header->setPalette(palette);
    }
}

void PopupDialog::setText(const QString& text, Qt::TextFormat format)
{
    ui->TextLabel->setTextFormat(format);
    // Shown as given: a rich text that wants a line break says so in its markup, and the vendor's
    // markup (links and lists written over several lines) must stay as written. Only a run too
    // long to be a word (a folder, an address) gets places where it may break.
    ui->TextLabel->setText(LineBreaks::inText(text, format));
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    setAccessibleDescription(AccessibleNames::plainText(text, rich));
}

void PopupDialog::setLeftButtonText(const QString& text)
{
    if (text.isEmpty())
        ui->LeftPopupButton->hide();
    else
        ui->LeftPopupButton->setText(text.toUpper());
    AccessibleNames::nameButtons(this);
}

void PopupDialog::setRightButtonText(const QString& text)
{
    if (text.isEmpty())
        ui->RightPopupButton->hide();
    else
        ui->RightPopupButton->setText(text.toUpper());
    AccessibleNames::nameButtons(this);
}

void PopupDialog::showWarning()
{
    ui->WarningPixmap->show();
    ui->InfoLabel->show();
}

QPushButton* PopupDialog::showNeedHelpButton()
{
    ui->NeedHelpButton->show();
    return ui->NeedHelpButton;
}

void PopupDialog::setLinksEnabled(bool enabled)
{
    // Links come from the vendor's texts: they open through the one check for web addresses.
    ui->TextLabel->setOpenExternalLinks(false);
    disconnect(ui->TextLabel, &QLabel::linkActivated, this, nullptr);
    if (enabled)
        connect(ui->TextLabel, &QLabel::linkActivated, this, [](const QString& link) { WebLink::open(QUrl(link)); });
    ui->TextLabel->setTextInteractionFlags(enabled ? Qt::TextInteractionFlags(13) : Qt::NoTextInteraction);
}

void PopupDialog::setTextSelectable()
{
    if (ui->TextLabel->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
        return;
    ui->TextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    new CleanCopy(ui->TextLabel);
}

void PopupDialog::growToFitText()
{
    // The fonts and paddings of the style sheet count in the measure.
    ensurePolished();
    QLayout* outer = layout();
    outer->activate();
    const int needed = outer->hasHeightForWidth() ? outer->totalHeightForWidth(width()) : outer->totalSizeHint().height();
    int height = std::max(this->height(), needed);
    QWidget* window = Core::mainWindow();
    if (QScreen* screen = window ? window->screen() : this->screen())
        height = std::min(height, screen->availableGeometry().height());
    resize(width(), height);
}

void PopupDialog::keyPressEvent(QKeyEvent* event)
{
    // A popup is answered with its buttons only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
