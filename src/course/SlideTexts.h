#pragma once
// The slide-text file: the words of every slide, one line a slide, made by the
// publisher's tool (quillmere-check --textes) and read for the course's search
// and for reading picture slides aloud.
//
// Format (UTF-8, no byte-order mark when written):
//     1=the words of slide one
//     2=the words of slide two
// The text before the first "=" is the slide number in plain decimal; the text
// after it is the slide's words, whitespace folded to single spaces.
//
// Lines are cut as the slide list's are: a byte-order mark at the very start is
// dropped, a line ends at LF with an optional CR before it, and a last empty
// line is no line. Reading is tolerant: every sound line is kept, every other
// one is left out and counted in `problem`; nothing throws.
#include <QByteArray>
#include <QMap>
#include <QString>

struct SlideTexts {
    // Slide number -> its words, whitespace folded. A slide whose line holds no
    // words maps to an empty text; a slide without a sound line is absent.
    QMap<int, QString> words;
    // How many lines the file holds, blank ones left out (they say nothing).
    int lines = 0;
    // Empty when the file was sound. Otherwise one French sentence for the log
    // (no file name: the caller knows it), e.g.
    // "2 lignes non lues (la première : ligne 4 : pas de « = ») ; diapositives sans ligne : 2 (la première : 7)".
    QString problem;
};

// The most characters kept of one slide's words; a longer line is cut at a
// space before this length (and reported).
inline constexpr int MaxSlideTextChars = 100000;

// Reads a slide-text file for a course whose slides are numbered firstSlide to
// lastSlide (MaxSlides; the slide count when slides start at 1). Lines outside
// that range, without "=", with a label that is not a number, repeating an
// earlier slide (the first one holds) or holding invalid UTF-8 are left out;
// lines out of order are kept. Empty bytes read as a file without lines.
SlideTexts readSlideTexts(const QByteArray &bytes, int lastSlide, int firstSlide = 1);

// The bytes of a slide-text file holding these words, in slide order, each
// folded and cut as readSlideTexts keeps them, so that reading them back gives
// the same words.
QByteArray slideTextsFileBytes(const QMap<int, QString> &words);

// Whitespace (spaces, tabs, line ends, no-break spaces) folded to single spaces,
// none at either end, and cut to MaxSlideTextChars at a space.
QString foldSlideWords(const QString &text);
