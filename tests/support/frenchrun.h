#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs test functions of the running test program again in French: in a copy of the program with
// the French translations beside it, where the start-up looks for them, with `variable` set to
// `value` so that the copy knows it is the French run. Fails the calling test, with the copy's
// output, when the copy fails or does not end within four minutes.
void runTestsInFrench(const char* variable, const QString& value, const QStringList& functions);
