#pragma once

#include <QJsonObject>
#include <QString>

class FlowWindow;
class QWidget;
class TestCatalogue;

// Starts a product run the way the user does: the product goes into the catalogue, its key is
// typed into the lookup page, and the lookup leads to the firmware page.
namespace ProductRun {

// The firmware page, or nullptr when the lookup did not get there.
QWidget* lookUp(FlowWindow& window, TestCatalogue& catalogue, const QJsonObject& product,
                const QString& productKey = QStringLiteral("KEY-RUN"));

}
