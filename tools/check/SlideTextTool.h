#pragma once
// quillmere-check --textes FOLDER: writes a course's slide-text file from its
// slides on disk (page text and alt text, PDF text layers, characters
// recognised in pictures), on every core, reading again only the slides
// changed since the last run and keeping lines corrected by hand.
#include <QStringList>

namespace qmcheck {

// True when the command line asks for the slide-text file (--textes anywhere).
bool wantsSlideTexts(int argc, char **argv);

// The whole command: its own application object, arguments, output and exit
// status (0 written; 1 written, but some slides could not be read; 2 nothing
// written: wrong command line, unreadable course, file not writable).
int slideTextMain(int argc, char **argv);

} // namespace qmcheck
