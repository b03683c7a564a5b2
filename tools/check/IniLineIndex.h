#pragma once
// Where things stand in an INI text, by line number, read by the same rules as
// IniFile (trimmed lines, ";" comments, names compared with ASCII letters
// folded, the first of duplicate sections and keys winning), so that a fault
// can be pointed at the line a publisher must mend.
#include <QList>
#include <QString>
#include <QStringList>

namespace qmcheck {

// True when names holds name, compared as IniFile compares names (ASCII letters folded).
bool containsName(const QStringList &names, const QString &name);

class IniLineIndex {
public:
    struct Entry {
        int line = 0;     // 1-based
        QString key;      // empty for a line without "="
        QString value;    // the whole trimmed line for a line without "="
        bool hasEquals = false;
    };

    explicit IniLineIndex(const QStringList &lines);

    // The line of the section's header (of its first occurrence); 0 when absent.
    int sectionLine(const QString &section) const;
    // The line of the key's first occurrence in the section; 0 when absent.
    int keyLine(const QString &section, const QString &key) const;
    // The lines of the section (its first occurrence), in order.
    QList<Entry> entries(const QString &section) const;
    // Sections that occur more than once, with the line of each later header.
    QList<QPair<QString, int>> repeatedSections() const;

private:
    struct Section {
        QString name;
        int line = 0;
        QList<Entry> entries;
    };
    const Section *find(const QString &name) const;
    QList<Section> sections_;
};

} // namespace qmcheck
