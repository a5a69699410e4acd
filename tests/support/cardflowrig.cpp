#include "cardflowrig.h"

#include "core/core.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVersionNumber>

const char* const CardFlowRig::ProductKey = "KEY-CARDS";

CardFlowRig::CardFlowRig()
    : m_home(std::make_unique<TempHome>())
    , m_previousTmp(qgetenv("TMPDIR"))
{
    // The map image is downloaded into the temporary folder: one of the test's own.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    m_drives = std::make_unique<SimulatedDrives>();
    m_catalogue = std::make_unique<TestCatalogue>();
    m_service = std::make_unique<ServiceLauncher>(m_catalogue->path());
    m_service->setExtraArguments(
        { QStringLiteral("--delay"), QStringLiteral("/files/slow/=%1").arg(SlowFileDelayMs) });
    // Without the service the window and the popup answerer are never made and m_ready stays
    // false, so a test must check isReady() before using page() or the helpers built on it.
    if (!m_service->start())
        return;
    m_service->pointWizardHere();
    Core* core = Core::instance();
    // Core is one shared instance, so card state left by an earlier run in the same process is
    // cleared before the window is made.
    core->setSdCardIndex(0);
    core->setSdCardUpdated(false);
    core->setSdCardFailed(false);
    core->setSdCardPath(QString());
    m_window = std::make_unique<FlowWindow>();
    m_popups = std::make_unique<PopupAnswerer>();
    m_ready = m_temp.isValid() && m_drives->isValid();
}

CardFlowRig::~CardFlowRig()
{
    // Reset by hand because members are otherwise destroyed only after this body, when TMPDIR has
    // already been put back.
    m_popups.reset();
    m_window.reset();
    m_service.reset();
    m_catalogue.reset();
    m_drives.reset();
    qputenv("TMPDIR", m_previousTmp);
    m_home.reset();
}

// Adds the card images to the catalogue as a side effect, but the product itself only gets there
// through startCardRun(). A card with an empty path is listed by name alone, and a given md5
// replaces the real digest, so a test can announce one that does not match.
QJsonObject CardFlowRig::cardProduct(const QList<Card>& cards, const QString& sdVersion,
                                     const QString& latestVersion, const QString& name)
{
    QJsonArray list;
    for (const Card& card : cards) {
        QJsonObject entry { { QStringLiteral("name"), card.name } };
        if (!card.path.isEmpty()) {
            entry.insert(QStringLiteral("map"), m_catalogue->addFile(card.path, card.image));
            entry.insert(QStringLiteral("md5"), card.md5.isEmpty() ? TestCatalogue::md5Of(card.image) : card.md5);
            if (card.announceSize)
                entry.insert(QStringLiteral("size"), qint64(card.image.size()));
        }
        list.append(entry);
    }
    // "2024.2.0" becomes major 2024, minor 2 and update 0; segmentAt() gives 0 for a missing
    // segment, so "2024.2" yields the same three numbers.
    const QVersionNumber sd = QVersionNumber::fromString(sdVersion);
    const QVersionNumber latest = QVersionNumber::fromString(latestVersion);
    return { { QStringLiteral("product_name"), name },
             { QStringLiteral("format"), QStringLiteral("SD") },
             { QStringLiteral("sd_version_major"), sd.segmentAt(0) },
             { QStringLiteral("sd_version_minor"), sd.segmentAt(1) },
             { QStringLiteral("sd_version_update"), sd.segmentAt(2) },
             { QStringLiteral("latest_version_major"), latest.segmentAt(0) },
             { QStringLiteral("latest_version_minor"), latest.segmentAt(1) },
             { QStringLiteral("latest_version_update"), latest.segmentAt(2) },
             { QStringLiteral("changelog_url"), QStringLiteral("/changelog") },
             { QStringLiteral("subproducts_SD"), list } };
}

// Returns false as soon as the key field or one of the awaited pages fails to appear. A missing
// NextButton only logs a warning in click() and then shows up as a timeout waiting for
// InsertSDPage.
bool CardFlowRig::startCardRun(const QJsonObject& product)
{
    m_catalogue->addProduct(QLatin1String(ProductKey), product);
    QWidget* lookup = m_window->goTo(PageId::ProductLookupPage);
    auto* edit = lookup ? lookup->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit")) : nullptr;
    if (!edit)
        return false;
    QTest::keyClicks(edit, QLatin1String(ProductKey));
    QTest::keyClick(edit, Qt::Key_Return);
    if (!waitForPage(PageId::UpdateFirmwarePage))
        return false;
    click("NextButton");
    return waitForPage(PageId::InsertSDPage);
}

QWidget* CardFlowRig::page() const
{
    return m_window->currentPage();
}

QString CardFlowRig::pageName() const
{
    return m_window->currentPageName();
}

bool CardFlowRig::waitForPage(PageId id, int timeoutMs)
{
    return m_window->waitForPage(id, timeoutMs);
}

QComboBox* CardFlowRig::driveList() const
{
    return page() ? page()->findChild<QComboBox*>(QStringLiteral("DrivesComboBox")) : nullptr;
}

QStringList CardFlowRig::driveLabels() const
{
    QStringList labels;
    if (QComboBox* list = driveList()) {
        for (int i = 0; i < list->count(); ++i)
            labels.append(list->itemText(i));
    }
    return labels;
}

// Polls the labels while events are processed, looking the list up afresh each time. With
// duplicate labels the first one is selected. When ContinueButton is missing or disabled it
// returns false, but the drive stays selected.
bool CardFlowRig::chooseDrive(const QString& label, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return driveLabels().contains(label); }, timeoutMs))
        return false;
    driveList()->setCurrentIndex(int(driveLabels().indexOf(label)));
    QPushButton* next = button("ContinueButton");
    if (!next || !next->isEnabled())
        return false;
    QTest::mouseClick(next, Qt::LeftButton);
    return true;
}

QPushButton* CardFlowRig::button(const char* objectName) const
{
    return page() ? page()->findChild<QPushButton*>(QLatin1String(objectName)) : nullptr;
}

void CardFlowRig::click(const char* objectName)
{
    QPushButton* target = button(objectName);
    if (!target) {
        qWarning("CardFlowRig: no button %s on %s", objectName, qPrintable(pageName()));
        return;
    }
    QTest::mouseClick(target, Qt::LeftButton);
}

// A missing label and an empty one both give an empty string.
QString CardFlowRig::labelText(const char* objectName) const
{
    auto* label = page() ? page()->findChild<QLabel*>(QLatin1String(objectName)) : nullptr;
    return label ? label->text() : QString();
}

QList<ServiceLauncher::Report> CardFlowRig::reports(const QString& action) const
{
    QList<ServiceLauncher::Report> found;
    for (const ServiceLauncher::Report& report : m_service->reports()) {
        if (report.action == action)
            found.append(report);
    }
    return found;
}

// Matches a case-sensitive substring of the whole log line and counts a line once, however often
// it contains the part.
int CardFlowRig::requestCount(const QString& part) const
{
    int count = 0;
    for (const QString& line : m_service->logLines()) {
        if (line.contains(part))
            ++count;
    }
    return count;
}
