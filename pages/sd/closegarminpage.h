#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class CloseGarminPage;
}

// Gets BaseCamp out of the way of the map installation (closes it, writes its "Detail" setting),
// asks the owner of a card product whether to install the map on the PC as well, and opens the
// PC map flow: the status page of the installed map, or the download when none is installed.
class CloseGarminPage : public QWidget
{
    Q_OBJECT

public:
    explicit CloseGarminPage(QWidget* parent = nullptr);
    ~CloseGarminPage() override;

private slots:
    void Initialization();

private:
    // After BaseCamp is out of the way: the question for a card product, then the version check.
    void checkInstalledMap();
    // The version text of the product's map installed on the PC (empty when it has none), or
    // nothing when the product is not wholly installed: one of its maps (`fids`, those listed
    // for removal aside) has no installed Info.xml of its ID. Maps are told by ID, never by
    // folder name. Reads the map folder: for the file-work thread.
    static std::optional<QString> installedVersionOf(const QList<int>& fids, const QList<int>& removeFids);
    void showInstalledVersion(const std::optional<QString>& installed);

    std::unique_ptr<Ui::CloseGarminPage> ui;
};
