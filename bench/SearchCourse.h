#pragma once
// The generated course the search figures are taken on: a picture course of
// many slides with about 1 KB of French words a slide in its slide-text file
// (the same words for every run: a fixed generator), and the queries typed.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

// About 1 KB of words for slide n, with accents, word forms and numbers.
QString searchSlideWords(int n);
// The slide-text file of slides 1..slides ("N=words", one a line, UTF-8).
QByteArray searchTextFile(int slides);
// The queries the benchmark types, one key at a time.
QStringList searchQueries();

// A catalogue with two picture courses of slides slides into root, with the
// same summary: "Recherche", with its slide-text file, and "Titres", without.
bool writeSearchCourses(const QString &root, int slides);

} // namespace bench
