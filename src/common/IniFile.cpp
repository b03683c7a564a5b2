/*
 * Parses INI text into ordered sections of lines, answers lookups and writes the result back as
 * text. fromText decodes the bytes and evens out the line ends, then fromLines sorts the lines
 * into the preamble or the latest section. Lookups scan in file order and stop at the first match,
 * which is how the first duplicate wins. Comments and blank lines are not stored, so toText does
 * not write them back.
 */
#include "common/IniFile.h"

#include "common/TextRules.h"

IniFile IniFile::fromText(const QByteArray &utf8)
{
    QString text = qm::fileText(utf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return fromLines(text.split(u'\n'));
}

IniFile::Line IniFile::parseLine(const QString &trimmed)
{
    Line l;
    l.raw = trimmed;
    const qsizetype eq = trimmed.indexOf(u'=');
    if (eq >= 0) {
        l.hasEquals = true;
        l.key = trimmed.left(eq).trimmed();
        l.value = trimmed.mid(eq + 1).trimmed();
    }
    return l;
}

IniFile IniFile::fromLines(const QStringList &lines)
{
    IniFile ini;
    Section *current = nullptr;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            // A repeated name gets its own entry, so its lines are kept and written back although
            // lookups stop at the earlier section. push_back may move the entries, so current is
            // taken afresh after it.
            ini.sections_.push_back(Section{t.mid(1, t.size() - 2).trimmed(), {}});
            current = &ini.sections_.back();
            continue;
        }
        if (current)
            current->lines.push_back(parseLine(t));
        else
            ini.preamble_.push_back(parseLine(t));
    }
    return ini;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : sections_)
        if (qm::asciiEqualsIgnoreCase(s.name, name.trimmed()))
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(static_cast<const IniFile *>(this)->findSection(name));
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Section &s : sections_)
        names << s.name;
    return names;
}

QStringList IniFile::sectionLines(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            out << l.raw;
    return out;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.hasEquals && qm::asciiEqualsIgnoreCase(l.key, key.trimmed()))
                return true;
    return false;
}

// The default stands for an absent section or key only; "Key=" returns an empty string. Lines
// before the first section are not searched.
QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (l.hasEquals && qm::asciiEqualsIgnoreCase(l.key, key.trimmed()))
                return l.value;
    return defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        sections_.push_back(Section{section.trimmed(), {}});
        s = &sections_.back();
    }
    const QString raw = key.trimmed() + u'=' + value.trimmed();
    for (Line &l : s->lines) {
        if (l.hasEquals && qm::asciiEqualsIgnoreCase(l.key, key.trimmed())) {
            // Parsed again from the joined text so that raw, key and value stay in agreement;
            // later duplicates of the key are left as they are.
            l = parseLine(raw);
            return;
        }
    }
    s->lines.push_back(parseLine(raw));
}

QByteArray IniFile::toText() const
{
    QString out;
    for (const Line &l : preamble_)
        out += l.raw + u'\n';
    for (const Section &s : sections_) {
        out += u'[' + s.name + QStringLiteral("]\n");
        for (const Line &l : s.lines)
            out += l.raw + u'\n';
        // The blank line only separates sections for the eye; reading skips it.
        out += u'\n';
    }
    // Text that begins with U+FEFF (a line kept before the first section) gets a
    // file mark in front, so that the next read takes only that mark off and
    // reads the line as it was read this time.
    if (out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out.toUtf8();
}
