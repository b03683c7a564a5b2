/*
 * Reads INI lines once, in the constructor, into sections that keep the line of their header and
 * of each entry. The queries then go through find, which returns the first section of that name,
 * so lines under a repeated header are indexed but not reached by name.
 */
#include "IniLineIndex.h"

#include "common/TextRules.h"

namespace qmcheck {

bool containsName(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (qm::asciiEqualsIgnoreCase(n, name))
            return true;
    return false;
}

IniLineIndex::IniLineIndex(const QStringList &lines)
{
    Section *current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            sections_.append(Section{t.mid(1, t.size() - 2).trimmed(), i + 1, {}});
            // Taken again after each append, since growing the list can move its sections and
            // leave an older pointer dangling.
            current = &sections_.last();
            continue;
        }
        if (!current)
            continue;
        Entry e;
        e.line = i + 1;
        // Split at the first "=", so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype eq = t.indexOf(u'=');
        e.hasEquals = eq >= 0;
        e.key = e.hasEquals ? t.left(eq).trimmed() : QString();
        e.value = e.hasEquals ? t.mid(eq + 1).trimmed() : t;
        current->entries.append(e);
    }
}

const IniLineIndex::Section *IniLineIndex::find(const QString &name) const
{
    for (const Section &s : sections_)
        if (qm::asciiEqualsIgnoreCase(s.name, name.trimmed()))
            return &s;
    return nullptr;
}

int IniLineIndex::sectionLine(const QString &section) const
{
    const Section *s = find(section);
    return s ? s->line : 0;
}

int IniLineIndex::keyLine(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.hasEquals && qm::asciiEqualsIgnoreCase(e.key, key))
                return e.line;
    return 0;
}

QList<IniLineIndex::Entry> IniLineIndex::entries(const QString &section) const
{
    const Section *s = find(section);
    return s ? s->entries : QList<Entry>();
}

QList<QPair<QString, int>> IniLineIndex::repeatedSections() const
{
    QList<QPair<QString, int>> out;
    // Compared by address: a section that find does not return has an earlier namesake.
    for (const Section &s : sections_)
        if (find(s.name) != &s)
            out.append({s.name, s.line});
    return out;
}

} // namespace qmcheck
