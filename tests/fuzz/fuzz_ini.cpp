// The INI reader and writer (catalogue, course settings, version list,
// deployment settings, preference file).
//   - reading what was written gives the same file again (a file is read the
//     same way on every pass);
//   - every key of every section reads back the same after a write and a read;
//   - a value written under a section and key reads back as written (trimmed).
#include "FuzzCheck.h"

#include "common/IniFile.h"
#include "settings/PreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const IniFile first = IniFile::fromText(input);
    const QByteArray written = first.toText();
    const IniFile second = IniFile::fromText(written);
    FUZZ_CHECK(second.toText() == written, fuzz::shown(QString::fromUtf8(written)));
    FUZZ_CHECK(second.sectionNames() == first.sectionNames(), fuzz::shown(first.sectionNames().join(u'|')));
    // The first sections and lines are enough: each lookup walks the whole file.
    for (const QString &section : first.sectionNames().mid(0, 32)) {
        FUZZ_CHECK(second.sectionLines(section) == first.sectionLines(section), fuzz::shown(section));
        for (const QString &line : first.sectionLines(section).mid(0, 32)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString key = line.left(eq);
            FUZZ_CHECK(second.readString(section, key, QStringLiteral("\x01")) ==
                           first.readString(section, key, QStringLiteral("\x01")),
                       fuzz::shown(section + u'/' + key));
        }
    }

    // A write as the preference file makes it: the section name and the value are
    // one line each, the keys are the program's own.
    const qsizetype cut = input.indexOf('\0');
    if (cut < 0)
        return 0;
    const QString text = QString::fromUtf8(input.mid(cut + 1));
    const qsizetype split = text.indexOf(u'=');
    const QString section = PreferenceStore::sectionName(split < 0 ? text : text.left(split));
    QString value = split < 0 ? QString() : text.mid(split + 1);
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    for (const QString &key : {QStringLiteral("ActiveCours"), QStringLiteral("NumRendu"), QStringLiteral("ProxyHost")}) {
        IniFile changed = first;
        changed.writeString(section, key, value);
        const IniFile back = IniFile::fromText(changed.toText());
        FUZZ_CHECK(back.readString(section, key, QStringLiteral("\x01")) == value.trimmed(),
                   fuzz::shown(section) + u' ' + key + u' ' + fuzz::shown(value));
    }
    return 0;
}
