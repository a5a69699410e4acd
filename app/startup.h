#pragma once

#include "core/setasideleftovers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class QObject;

// Registers the program's fonts and makes Open Sans the application font.
void registerFonts();

// Installs the program's and the toolkit's translations for one of Languages::all() by its code
// ("fr"; an unknown code is taken as the first language) and sets the default locale. Runs once
// per process.
void loadTranslations(const QString& languageCode);

// Where translations are looked for, in order.
QStringList translationSearchDirectories();

// The first of `fileNames` (without ".qm") found in `directories`, searching every directory for
// one name before trying the next name; an empty string when none is there.
QString findTranslationFile(const QStringList& fileNames, const QStringList& directories);

// Light colours, the fusion style and the program's style sheet, whatever the desktop's theme.
void setUpApplicationLook(QApplication& app);

// Finishes or rolls back a map installation that was cut short (the process killed, the machine
// down) and clears what it left staged, and the card image an earlier run recorded and left.
// Only the one running wizard calls it (SingleInstance): another's work is not to be undone. Queued on the file-work thread, so the window answers
// meanwhile; returns at once.
void finishInterruptedInstallation();

// Calls `next` (on this thread, while `context` exists) once the work above is done: whatever
// reads the installed maps goes through here first.
void afterInterruptedInstallation(QObject* context, std::function<void()> next);

// The popup that tells the user what replaced maps left that could not be deleted (their run
// folders and sizes). The start shows it once per folder; the tour of the popups shows it too.
void tellLeftovers(const QList<SetAsideLeftovers::Leftover>& leftovers);
