/*
 * Registers the product before the key is typed, because the lookup that Return starts must find
 * it in the catalogue. A missing page or edit field, or no firmware page within qWaitFor's default
 * timeout, gives nullptr.
 */
#include "productrun.h"

#include "flowwindow.h"
#include "testcatalogue.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace ProductRun {

QWidget* lookUp(FlowWindow& window, TestCatalogue& catalogue, const QJsonObject& product, const QString& productKey)
{
    catalogue.addProduct(productKey, product);
    QWidget* lookup = window.goTo(PageId::ProductLookupPage);
    auto* edit = lookup ? lookup->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit")) : nullptr;
    if (!edit)
        return nullptr;
    QTest::keyClicks(edit, productKey);
    QTest::keyClick(edit, Qt::Key_Return);
    if (!QTest::qWaitFor([&window] { return window.currentPageName() == QLatin1String("UpdateFirmwarePage"); }))
        return nullptr;
    return window.currentPage();
}

}
