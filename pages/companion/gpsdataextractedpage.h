#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class GPSDataExtractedPage;
}

// Says where the unpacked GPS data is, and where files went that were written beside files of
// the same names, and links to the vendor's import instructions.
class GPSDataExtractedPage : public QWidget
{
    Q_OBJECT

public:
    explicit GPSDataExtractedPage(QWidget* parent = nullptr);
    ~GPSDataExtractedPage() override;

private:
    QString renamedNote() const;

    std::unique_ptr<Ui::GPSDataExtractedPage> ui;
};
