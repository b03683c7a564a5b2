/*
 * Parses "N=words" lines into a map by slide number and counts the rejected lines into one
 * message.
 */
#include "viewer/SlideTextsSource.h"

namespace slidetexts {

// Stand-in until the file's reader (course/SlideTexts) is here: "N=words" lines.
Words wordsBySlide(const QStringList &lines, int minSlide, int maxSlides)
{
    Words out;
    int bad = 0;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const int n = eq > 0 ? line.left(eq).trimmed().toInt(&ok) : 0;
        if (!ok || n < minSlide || n > maxSlides) {
            ++bad;
            continue;
        }
        // Only the first equals sign splits, so the words may hold others; a repeated number
        // replaces the earlier words.
        out.bySlide.insert(n, line.mid(eq + 1).simplified());
    }
    if (bad)
        out.problem = QStringLiteral("%1 lignes ignorées").arg(bad);
    return out;
}

} // namespace slidetexts
