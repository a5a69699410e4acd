#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QWidget>
#include <memory>

class QProgressBar;
namespace Ui {
class ProductLookupPage;
}

// Starts a product run: the owner types the product key, the web service answers with the
// product's description, which Core keeps (with the key) until the next lookup. A notice from
// the service is shown before the wizard moves on; every failure keeps the owner here.
class ProductLookupPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProductLookupPage(QWidget* parent = nullptr);
    ~ProductLookupPage() override;

private slots:
    void onSubmitClicked();
    void onProductInfoFinished();
    void onReplyError();

private:
    QString typedKey() const;
    void setLookupRunning(bool running);
    void updateControls();
    // Turns the service's answer into a product description; false (after telling the owner) when it is refused.
    bool acceptAnswer(const QByteArray& body);
    void showNotice(const QString& notice);

    std::unique_ptr<Ui::ProductLookupPage> ui;
    // Runs along the top edge of the whole window, so it belongs to the window, not to the page.
    QPointer<QProgressBar> m_networkingIndicator;
    QPointer<QNetworkReply> m_lookup;
    // The key the running lookup asked for; kept in memory only.
    QString m_lookupKey;
};
