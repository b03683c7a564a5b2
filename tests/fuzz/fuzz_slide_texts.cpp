// The slide-text file, from the bytes the server sends (or a publisher edits) to
// the words the search and the screen reader use:
//   - only slides of the course, never more of them than lines, words folded
//     and within the length limit;
//   - a problem is reported whenever a slide is left without words;
//   - what is kept, written again, reads back the same and without a fault.
#include "FuzzCheck.h"

#include "course/SlideTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const int ends = int(bytes.count('\n'));
    const int claimed = size > 0 ? data[0] % 8 : 3; // a course of a few slides, from the input itself
    const std::pair<int, int> courses[] = {{1, 3}, {0, claimed}, {2, 1}};
    for (const auto &[first, last] : courses) {
        const SlideTexts texts = readSlideTexts(bytes, last, first);
        const QString course = QStringLiteral("%1..%2").arg(first).arg(last);
        FUZZ_CHECK(texts.lines <= ends + 1, course);
        FUZZ_CHECK(texts.words.size() <= texts.lines, course);
        for (auto it = texts.words.cbegin(); it != texts.words.cend(); ++it) {
            const QString &words = it.value();
            FUZZ_CHECK(it.key() >= first && it.key() <= last, QString::number(it.key()));
            FUZZ_CHECK(words.size() <= MaxSlideTextChars, QString::number(words.size()));
            FUZZ_CHECK(words == foldSlideWords(words), fuzz::shown(words.left(200)));
            FUZZ_CHECK(!words.contains(u'\n'), fuzz::shown(words.left(200)));
        }
        const qint64 slides = last >= first ? qint64(last) - first + 1 : 0;
        if (texts.problem.isEmpty())
            FUZZ_CHECK(texts.words.size() == slides, course);

        const SlideTexts again = readSlideTexts(slideTextsFileBytes(texts.words), last, first);
        FUZZ_CHECK(again.words == texts.words, course);
        FUZZ_CHECK(again.lines == texts.words.size(), course);
        FUZZ_CHECK(again.problem.isEmpty() || again.problem.startsWith(QStringLiteral("diapositives sans ligne")),
                   again.problem);
    }
    return 0;
}
