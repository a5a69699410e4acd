#pragma once

#include <QString>

// The wizard's own version: the short form is shown and sent to the service,
// the long form is in the window title.
namespace AppVersion {
inline const QString shortVersion = QStringLiteral("2.2.9");
inline const QString fullVersion = QStringLiteral("2.2.9.0");
}
