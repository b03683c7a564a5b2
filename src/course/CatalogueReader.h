#pragma once
// The course catalogue (parametres.txt): its entries, where an entry's folder
// is, and the keys of an entry's section. Pure functions over the catalogue's
// text; reading it from the server is the caller's.
#include "common/IniFile.h"

#include <QString>
#include <QStringList>

namespace catalogue {

// Server path of the catalogue of folder base: base + "/parametres.txt".
QString catalogueServerPath(const QString &base);

// The entries shown in ListeDesCours: ".." first when base differs from rootBase
// (exact comparison), then, for each line of section Cours in order, the text after
// its first "=" (the whole line without one), spaces around it dropped.
QStringList catalogueEntries(const IniFile &catalogue, const QString &base, const QString &rootBase);

// GetCoursPath2's value: base + "/" + the entry's Path, Path defaulting to "1".
QString coursPath(const IniFile &catalogue, const QString &base, const QString &course);

// GetCoursParam's value: key of the entry's section, "error" when the section or the key is absent.
QString coursParam(const IniFile &catalogue, const QString &course, const QString &key);

// An inifile value that marks a folder entry: "parametres.txt" in any letter case.
bool isFolderEntry(const QString &inifile);

// RetourClick's move: false (nothing happens) when catalogueBase equals rootBase or
// holds no "/"; otherwise parent is catalogueBase before its last "/".
bool parentCatalogue(const QString &catalogueBase, const QString &rootBase, QString &parent);

} // namespace catalogue
