#include "course/CatalogueReader.h"

#include "common/TextRules.h"

namespace catalogue {

QString catalogueServerPath(const QString &base)
{
    return base + QStringLiteral("/parametres.txt");
}

QStringList catalogueEntries(const IniFile &catalogue, const QString &base, const QString &rootBase)
{
    QStringList entries;
    if (base != rootBase)
        entries << QStringLiteral("..");
    // Trimmed like every INI name, so that the entry finds its own section.
    for (const QString &line : catalogue.sectionLines(QStringLiteral("Cours")))
        entries << qm::valuePart(line).trimmed();
    return entries;
}

QString coursPath(const IniFile &catalogue, const QString &base, const QString &course)
{
    return base + u'/' + catalogue.readString(course, QStringLiteral("Path"), QStringLiteral("1"));
}

QString coursParam(const IniFile &catalogue, const QString &course, const QString &key)
{
    return catalogue.readString(course, key, QStringLiteral("error"));
}

bool isFolderEntry(const QString &inifile)
{
    return qm::asciiEqualsIgnoreCase(inifile, QStringLiteral("parametres.txt"));
}

bool parentCatalogue(const QString &catalogueBase, const QString &rootBase, QString &parent)
{
    if (catalogueBase == rootBase)
        return false;
    const qsizetype slash = catalogueBase.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    parent = catalogueBase.left(slash);
    return true;
}

} // namespace catalogue
