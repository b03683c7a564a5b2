// The check of a course's slide-text file (urlTextes): one line for each slide,
// and words on every slide, or the course's search misses them.
#include "ContentChecker.h"

#include "IniLineIndex.h"
#include "RequestWords.h"
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/CourseSettings.h"
#include "course/CourseState.h"
#include "course/SlideTexts.h"

#include <QHash>

namespace qmcheck {

namespace {
// Past this many slides without words, one line tells the rest.
constexpr int kListedEmptySlides = 20;
} // namespace

// Fetches the file that urlTextes names and reports in three steps: a file that cannot be fetched,
// a wrong line count or other problem of the whole file, then the slides without words. A course
// that names no file is passed over without a report.
void ContentChecker::checkSlideTexts(const IniFile &settings, const CourseState &state, const IniLineIndex &index,
                                     const Where &at)
{
    const QString general = QStringLiteral("General");
    const QString key = QStringLiteral("urlTextes");
    const QString address = coursesettings::resolveAddress(settings.readString(general, key, QString()), state.CoursBase);
    if (address.isEmpty())
        return;
    const HttpResult r = fetchPath(address);
    if (!r.ok) {
        // Without the body there is nothing to count, so the check ends on this warning.
        report_.add(at.course, at.file, index.keyLine(general, key),
                    QStringLiteral("fichier des textes %1 illisible : %2 ; la recherche du cours ne trouve que les titres")
                        .arg(shown(address), failureWords(r)),
                    Severity::Warning);
        return;
    }
    const SlideTexts texts = readSlideTexts(r.body, state.MaxSlides, state.MinSlide);
    // Both ends count: slides 0 to 12 make 13 lines.
    const int slides = state.MaxSlides - state.MinSlide + 1;
    const QString file = shown(address);
    // A wrong count is reported in place of texts.problem, so these two tests give at most one
    // report between them.
    if (texts.lines != slides)
        report_.add(at.course, file, 0,
                    QStringLiteral("%1 ligne(s) pour %2 diapositive(s) (de %3 à %4) : fichier des textes à refaire "
                                   "(quillmere-check --textes)")
                        .arg(texts.lines)
                        .arg(slides)
                        .arg(state.MinSlide)
                        .arg(state.MaxSlides));
    else if (!texts.problem.isEmpty())
        report_.add(at.course, file, 0, QStringLiteral("fichier des textes : %1").arg(texts.problem), Severity::Warning);

    // The line of each slide, for the publisher who mends it.
    QHash<int, int> lineOf;
    const QStringList lines = ContentServer::bodyLines(r.body);
    for (int i = 0; i < lines.size(); ++i) {
        // Position 0 would leave no number before the sign, hence the test for more than 0 below.
        // When a number is met twice, its first line is the one remembered.
        const qsizetype equals = lines.at(i).indexOf(u'=');
        int n = 0;
        if (equals > 0 && qm::tryStrToInt(lines.at(i).left(equals).trimmed(), n) && !lineOf.contains(n))
            lineOf.insert(n, i + 1);
    }
    int listed = 0;
    QList<int> more;
    for (auto it = texts.words.cbegin(); it != texts.words.cend(); ++it) {
        if (!it->isEmpty())
            continue;
        // lineOf gives 0 for a slide with no numbered line, the value also used for reports on the
        // whole file. With 23 wordless slides, 20 are listed here and the other 3 go to more.
        if (listed++ < kListedEmptySlides)
            report_.add(at.course, file, lineOf.value(it.key()),
                        QStringLiteral("diapositive %1 sans mots : la recherche ne la trouve que par son titre")
                            .arg(it.key()),
                        Severity::Warning);
        else
            more << it.key();
    }
    if (!more.isEmpty())
        report_.add(at.course, file, 0,
                    QStringLiteral("%1 autre(s) diapositive(s) sans mots (la première : %2)").arg(more.size()).arg(more.first()),
                    Severity::Warning);
}

} // namespace qmcheck
