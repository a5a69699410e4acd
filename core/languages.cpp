/*
 * Keeps the table of supported languages and finds entries in it by code or by locale. The current
 * language is not stored: it is worked out from the default QLocale on each call.
 */
#include "core/languages.h"

#include <QStringList>

QLocale Language::numberLocale() const
{
    // Without group separators 1234567 is written "1234567", not "1,234,567" as in English.
    QLocale numbers(locale);
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    return numbers;
}

namespace Languages {

const QList<Language>& all()
{
    // Static, so pointers and references to entries stay valid after the lookups return. The first
    // entry is forLocale()'s fallback.
    static const QList<Language> languages = {
        { QStringLiteral("en"), QStringLiteral("EnglishButton"), QStringLiteral("ENGLISH"),
          QStringLiteral(":/images/logo-en.svg"), QStringLiteral("EN"), QLocale::English, QString() },
        { QStringLiteral("fr"), QStringLiteral("FrenchButton"), QStringLiteral("FRANÇAIS"),
          QStringLiteral(":/images/logo-fr.svg"), QStringLiteral("FR"), QLocale::French, QStringLiteral("cartavolta_fr") },
    };
    return languages;
}

const Language* byCode(const QString& code)
{
    for (const Language& language : all()) {
        if (language.code == code)
            return &language;
    }
    return nullptr;
}

const Language& forLocale(const QLocale& locale)
{
    for (const Language& language : all()) {
        // Only the language counts, not the country: fr_CA finds French, while de_DE falls through
        // to English.
        if (language.locale == locale.language())
            return language;
    }
    return all().first();
}

const Language& current()
{
    return forLocale(QLocale());
}

QStringList codes()
{
    QStringList result;
    for (const Language& language : all())
        result << language.code;
    return result;
}

}
