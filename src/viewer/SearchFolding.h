#pragma once
// The one folding of text that the course search applies, the same to what it
// indexes and to what the learner types: lower case, accents and other marks
// dropped ("Sécurité" -> "securite"), ligatures spelled out ("œuf" -> "oeuf"),
// apostrophes made spaces ("l'abeille" -> "l abeille", so that the word after
// an elided article is a word of its own).
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

namespace searchfolding {

QString fold(const QString &text);

// The words of text as the index sees them, folded (letters and digits; any
// other character separates words).
QStringList foldedWords(const QString &text);

// The same words in UTF-8, handed to onWord one at a time as they end (the
// view lasts for the call only): a course's text is read once, with no list
// and no string made per word.
void forEachFoldedWord(QStringView text, const std::function<void(std::string_view)> &onWord);

} // namespace searchfolding
