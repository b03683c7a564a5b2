#pragma once
// The one INI reader (and writer) of the program.
//
// Rules, shared by the catalogue, the course settings, the version list, the
// deployment settings and the preference file:
//  - sections in square brackets; section and key names compared with ASCII
//    letters folded; spaces around names and values ignored;
//  - lines starting with ";" are comments, blank lines are skipped;
//  - the raw lines of a section stay available (lines without "=" included);
//  - the first of duplicate keys (and of duplicate sections) wins;
//  - CRLF or LF line ends, with or without a UTF-8 byte-order mark. Only a
//    mark at the very start of the file is the file's mark; a U+FEFF anywhere
//    else is a character, so "\uFEFF[General]" on a later line is no section.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    static IniFile fromText(const QByteArray &utf8);
    // Lines of text whose file mark, if any, was already taken off.
    static IniFile fromLines(const QStringList &lines);

    bool hasSection(const QString &section) const;
    QStringList sectionNames() const;
    // The section's lines as read (trimmed), comments and blank lines left out.
    QStringList sectionLines(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;

    // Sets a value: the first line of that key is replaced in place, or a line is
    // added at the end of the section, or the section is added at the end.
    void writeString(const QString &section, const QString &key, const QString &value);
    // The whole file as text, LF line ends, no byte-order mark unless the text
    // itself begins with U+FEFF: then a mark goes first, so that reading the
    // text back gives the same file.
    QByteArray toText() const;

private:
    struct Line {
        QString raw;      // trimmed text as read or as written
        QString key;      // empty when the line has no "="
        QString value;
        bool hasEquals = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    static Line parseLine(const QString &trimmed);

    std::vector<Line> preamble_; // lines before the first section, kept as they are
    std::vector<Section> sections_;
};
