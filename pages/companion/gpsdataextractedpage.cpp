/*
 * Shows that the additional data has been unpacked, with a note on files that had to take other
 * names. The text is put together once in the constructor from the product's data name and the
 * list in UnpackedGpsData, so that list must be filled before the page is created. The buttons
 * open the import instructions or go on to the last page.
 */
#include "pages/companion/gpsdataextractedpage.h"
#include "ui_gpsdataextractedpage.h"

#include "ui/linebreaks.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/weblink.h"
#include "pages/companion/unpackedgpsdata.h"

#include <QDir>
#include <QStringList>

namespace {

// Names are listed up to this many; more are only counted.
constexpr int MostNamesListed = 3;

QString shownPath(const QString& relativePath)
{
    // The path is escaped before the bold tags go round it, so a "<" or "&" in a file name shows
    // as written and the tags still work.
    return QStringLiteral("<b>%1</b>").arg(LineBreaks::inRichText(QDir::toNativeSeparators(relativePath).toHtmlEscaped()));
}

}

GPSDataExtractedPage::GPSDataExtractedPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::GPSDataExtractedPage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    const QString name = product ? LineBreaks::inRichText(product->additionalGpsDataName().toHtmlEscaped()) : QString();
    // Both values go in with one call: a "%2" inside the data name is then left alone, where
    // chained calls would replace it.
    QString info = ui->InfoLabel->text().arg(name, Core::platformName());
    const QString renamed = renamedNote();
    if (!renamed.isEmpty()) {
        // A note beside the message, in smaller type: the page holds it with long names too.
        const QString paragraph = QStringLiteral("<p style=\"font-size:12px\">%1</p>").arg(renamed);
        // The label's text may be a whole HTML document, so the note goes in before its closing
        // body tag to stay inside it. Without such a tag lastIndexOf() gives -1 and the note is
        // added at the end.
        const qsizetype end = info.lastIndexOf(QLatin1String("</body>"));
        if (end >= 0)
            info.insert(end, paragraph);
        else
            info += paragraph;
    }
    ui->InfoLabel->setText(info);

    connect(ui->HowToImportButton, &QPushButton::clicked, this, [] {
        // The product is looked up at the click, not captured, so no pointer from the page's
        // construction is used later. Without a product the button does nothing.
        if (const ProductInfo* info = Core::instance()->productInfo())
            WebLink::open(info->additionalGpsDataInstructionsUrl());
    });
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ThankYouPage); });
}

GPSDataExtractedPage::~GPSDataExtractedPage() = default;

// Says where the files went that could not take their own names because files of those names
// were in the download folder already; empty when there were none.
QString GPSDataExtractedPage::renamedNote() const
{
    const QList<QArchive::DiskExtractor::RenamedEntry> renamed = UnpackedGpsData::renamed();
    if (renamed.isEmpty())
        return QString();
    // The wording depends on the number: one file shows both its old and new name, two or three
    // list only the new names, and four or more give just the count.
    if (renamed.size() == 1) {
        return tr("A file named %1 was already in your Downloads folder and has been kept; the new one was saved as %2.")
            .arg(shownPath(renamed.first().entryPath), shownPath(renamed.first().writtenPath));
    }
    if (renamed.size() <= MostNamesListed) {
        QStringList written;
        for (const QArchive::DiskExtractor::RenamedEntry& entry : renamed)
            written << shownPath(entry.writtenPath);
        // The joined names already carry their markup from shownPath(), so they must not be
        // escaped again.
        return tr("Files of the same names were already in your Downloads folder and have been kept; the new ones "
                  "were saved as %1.")
            .arg(written.join(QStringLiteral(", ")));
    }
    return tr("%1 files of the same names were already in your Downloads folder and have been kept; the new ones "
              "were saved beside them with a number added to their names.")
        .arg(renamed.size());
}
