#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// One language the wizard speaks: everything that differs between languages, in one row.
// A language is added with a row in Languages::all() and its translations/cartavolta_<code>.ts.
struct Language
{
    // The short code the start-up, the gallery and the tour go by ("en").
    QString code;
    // The object name of its button on the language page; a row without a button there gets one.
    QString buttonName;
    // What its button says, in the language itself, as it stands whatever language is loaded.
    QString buttonText;
    // The logo the window shows once it is chosen (and while its button is hovered).
    QString logo;
    // The code the vendor's service is sent ("EN").
    QString serviceCode;
    // The default locale of the run: number formats, and the language the Qt texts come in.
    QLocale::Language locale;
    // The program's catalogue without ".qm" ("cartavolta_fr"); empty for the source language.
    QString catalogue;

    // The locale figures are written in: its own decimal mark, no group separator.
    QLocale numberLocale() const;
};

namespace Languages {

// Every language, in the order of the buttons; the first is the source language and the
// fallback wherever no other fits.
const QList<Language>& all();

// The row for `code` ("fr"), or nullptr when the wizard does not speak it.
const Language* byCode(const QString& code);

// The row whose locale is `locale`'s language; the first row when none is.
const Language& forLocale(const QLocale& locale);

// The language of the run: the row of the default locale, which the choice on the first page sets.
const Language& current();

// The codes of all(), in the same order.
QStringList codes();

}
