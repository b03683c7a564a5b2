/*
 * Converts between slide-text bytes and a map from slide number to words. readSlideTexts cuts the
 * bytes into lines, decodes and checks each one by itself, and gathers its complaints in Faults,
 * which become one sentence at the end. Both the reader and slideTextsFileBytes pass words through
 * simplified() and cutWords, which is what makes a written file read back unchanged.
 */
#include "course/SlideTexts.h"

#include "common/TextRules.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>

namespace {

// The words cut to MaxSlideTextChars at the last space that fits; *cut says whether anything went.
QString cutWords(const QString &folded, bool *cut)
{
    *cut = folded.size() > MaxSlideTextChars;
    if (!*cut)
        return folded;
    // The search starts at index MaxSlideTextChars itself: a space there leaves exactly 100000
    // characters before it, which still fits.
    const qsizetype space = folded.lastIndexOf(u' ', MaxSlideTextChars);
    // Without a usable space, one overlong word is cut hard at the limit below.
    if (space > 0)
        return folded.left(space);
    qsizetype end = MaxSlideTextChars;
    if (folded.at(end - 1).isHighSurrogate()) // never half a character
        --end;
    return folded.left(end);
}

// One line's bytes as text; false when they are not UTF-8.
bool decodeLine(QByteArrayView bytes, QString *text)
{
    // Stateless: a sequence cut at the line's end is an error, not left pending.
    // ConvertInitialBom: a U+FEFF starting a line is a character, as in the slide list.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *text = decoder(bytes);
    return !decoder.hasError();
}

// What the reader found wrong, gathered into the one sentence of SlideTexts::problem.
struct Faults {
    int leftOut = 0;
    QString firstLeftOut;
    QString outOfOrder;
    QString cut;

    // Only the first reason is kept, however many lines fail, so the sentence stays short; the
    // others are just counted.
    void leaveOut(int lineNumber, const QString &why)
    {
        if (leftOut++ == 0)
            firstLeftOut = QStringLiteral("ligne %1 : %2").arg(lineNumber).arg(why);
    }
};

} // namespace

QString foldSlideWords(const QString &text)
{
    bool cut = false;
    return cutWords(text.simplified(), &cut);
}

SlideTexts readSlideTexts(const QByteArray &bytes, int lastSlide, int firstSlide)
{
    SlideTexts out;
    Faults faults;
    QByteArrayView rest(bytes);
    // decodeLine keeps U+FEFF as a character, so a mark left here would become part of the first
    // line's label.
    if (rest.startsWith("\xEF\xBB\xBF")) // the file's mark
        rest = rest.sliced(3);

    int lineNumber = 0;
    int lastRead = 0;
    bool anyRead = false;
    while (!rest.isEmpty()) {
        // Cutting at the LF byte before decoding is sound in UTF-8, where that byte never occurs
        // inside a longer sequence, and confines bad bytes to their own line.
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are numbered too, so reported numbers match a text editor, but they do not
        // count in out.lines.
        ++lineNumber;

        QString text;
        if (!decodeLine(line, &text)) {
            ++out.lines;
            faults.leaveOut(lineNumber, QStringLiteral("UTF-8 non valide"));
            continue;
        }
        if (text.trimmed().isEmpty())
            continue;
        ++out.lines;
        // Only the first "=" separates, so the words may contain others: "3=a=b" gives slide 3 the
        // words "a=b".
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0) {
            faults.leaveOut(lineNumber, QStringLiteral("pas de « = »"));
            continue;
        }
        const QString label = text.left(equals).trimmed();
        int slide = 0;
        if (!qm::tryStrToInt(label, slide)) {
            faults.leaveOut(lineNumber, QStringLiteral("« %1 » n'est pas un numéro de diapositive").arg(label.left(20)));
            continue;
        }
        if (slide < firstSlide || slide > lastSlide) {
            faults.leaveOut(lineNumber, QStringLiteral("la diapositive %1 n'est pas dans le cours (%2 à %3)")
                                            .arg(slide)
                                            .arg(firstSlide)
                                            .arg(lastSlide));
            continue;
        }
        if (out.words.contains(slide)) {
            faults.leaveOut(lineNumber, QStringLiteral("la diapositive %1 a déjà sa ligne").arg(slide));
            continue;
        }
        // Compared with the last line kept, not the highest slide so far: slides 1, 5, 2, 3 are
        // reported once, at the 2. The words are kept all the same.
        if (anyRead && slide < lastRead && faults.outOfOrder.isEmpty())
            faults.outOfOrder = QStringLiteral("lignes hors d'ordre (ligne %1)").arg(lineNumber);
        anyRead = true;
        lastRead = slide;

        bool cut = false;
        out.words.insert(slide, cutWords(text.mid(equals + 1).simplified(), &cut));
        if (cut && faults.cut.isEmpty())
            faults.cut = QStringLiteral("ligne %1 trop longue, coupée à %2 caractères").arg(lineNumber).arg(MaxSlideTextChars);
    }

    QStringList parts;
    if (faults.leftOut > 0)
        parts << (faults.leftOut == 1 ? QStringLiteral("1 ligne non lue (%1)").arg(faults.firstLeftOut)
                                      : QStringLiteral("%1 lignes non lues (la première : %2)")
                                            .arg(faults.leftOut)
                                            .arg(faults.firstLeftOut));
    if (!faults.outOfOrder.isEmpty())
        parts << faults.outOfOrder;
    if (!faults.cut.isEmpty())
        parts << faults.cut;
    // Counted without walking the range: a settings file may claim any number of slides.
    const qint64 slides = lastSlide >= firstSlide ? qint64(lastSlide) - firstSlide + 1 : 0;
    // Every key in words has passed the range check, so the difference is exact: slides 1 to 7
    // with five lines read leave 2 missing.
    const qint64 missing = slides - out.words.size();
    if (missing > 0) {
        // At least one number in the range is absent here, so the search ends inside it, after at
        // most words.size() steps.
        int first = firstSlide;
        while (out.words.contains(first))
            ++first;
        parts << QStringLiteral("diapositives sans ligne : %1 (la première : %2)").arg(missing).arg(first);
    }
    out.problem = parts.join(QStringLiteral(" ; "));
    return out;
}

// QMap iterates by ascending key, which gives the slide order. Folding also removes line ends
// within the words, so an entry cannot spill onto a second line: {2: "a  b", 1: "x"} becomes "1=x"
// and "2=a b", each ended by LF.
QByteArray slideTextsFileBytes(const QMap<int, QString> &words)
{
    QByteArray out;
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        out += QByteArray::number(it.key());
        out += '=';
        out += foldSlideWords(it.value()).toUtf8();
        out += '\n';
    }
    return out;
}
