#include "ui/linebreaks.h"

#include <QStringList>
#include <QTextDocument>

namespace {

constexpr QChar ZeroWidthSpace(0x200B);
// A run of up to this many characters is a word: it stays whole.
constexpr int LongestWord = 20;
// Inside a longer run, a break opportunity comes after at most this many characters.
constexpr int LongestPiece = 10;

bool isSeparator(const QString& unit)
{
    static const QString separators = QStringLiteral("/\\._-:;,?&=+@#|");
    return unit.size() == 1 && separators.contains(unit.at(0));
}

// One run of visible characters, each unit one character or one entity.
void appendRun(QString& out, QStringList& run)
{
    if (run.size() <= LongestWord) {
        out += run.join(QString());
    } else {
        int piece = 0;
        for (int i = 0; i < run.size(); ++i) {
            out += run.at(i);
            ++piece;
            const bool last = i + 1 == run.size();
            if (!last && (isSeparator(run.at(i)) || piece >= LongestPiece)) {
                out += ZeroWidthSpace;
                piece = 0;
            }
        }
    }
    run.clear();
}

QString withBreaks(const QString& text, bool markup)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    QStringList run;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (markup && c == QLatin1Char('<')) {
            // A tag ends the run: its name and attributes are copied as written.
            appendRun(out, run);
            const int end = text.indexOf(QLatin1Char('>'), i);
            const int stop = end < 0 ? text.size() - 1 : end;
            out += text.mid(i, stop - i + 1);
            i = stop;
        } else if (markup && c == QLatin1Char('&')) {
            const int end = text.indexOf(QLatin1Char(';'), i);
            const bool entity = end > i && end - i <= 10 && !text.mid(i, end - i).contains(QLatin1Char(' '));
            const int stop = entity ? end : i;
            run.append(text.mid(i, stop - i + 1));
            i = stop;
        } else if (c.isSpace() || c == ZeroWidthSpace) {
            appendRun(out, run);
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < text.size()) {
            run.append(text.mid(i, 2));
            ++i;
        } else {
            run.append(QString(c));
        }
    }
    appendRun(out, run);
    return out;
}

}

namespace LineBreaks {

QString inRichText(const QString& html)
{
    return withBreaks(html, true);
}

QString inPlainText(const QString& text)
{
    return withBreaks(text, false);
}

QString inText(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? inRichText(text) : inPlainText(text);
}

}
