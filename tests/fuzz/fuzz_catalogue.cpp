// The course catalogue (parametres.txt) as the server sends it:
//   - the list shows ".." in a folder, then one trimmed entry per line of [Cours];
//   - an entry's folder is always below the catalogue's folder;
//   - going up gives a strictly shorter folder that starts the current one.
#include "FuzzCheck.h"

#include "common/IniFile.h"
#include "course/CatalogueReader.h"
#include "course/ContentServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QStringList lines = ContentServer::bodyLines(body);
    const IniFile ini = IniFile::fromLines(lines);
    const QString root = QStringLiteral("https://h/base");
    const QString folder = root + QStringLiteral("/sub");

    const QStringList atRoot = catalogue::catalogueEntries(ini, root, root);
    const QStringList inFolder = catalogue::catalogueEntries(ini, folder, root);
    FUZZ_CHECK(inFolder.size() == atRoot.size() + 1, QString::number(atRoot.size()));
    FUZZ_CHECK(inFolder.value(0) == QLatin1String(".."), fuzz::shown(inFolder.value(0)));
    FUZZ_CHECK(atRoot.size() == ini.sectionLines(QStringLiteral("Cours")).size(), QString::number(atRoot.size()));
    for (const QString &entry : atRoot.mid(0, 50)) {
        FUZZ_CHECK(entry == entry.trimmed(), fuzz::shown(entry));
        const QString path = catalogue::coursPath(ini, folder, entry);
        FUZZ_CHECK(path.startsWith(folder + u'/'), fuzz::shown(path));
        const QString inifile = catalogue::coursParam(ini, entry, QStringLiteral("inifile"));
        catalogue::isFolderEntry(inifile);
    }

    // A folder named by the catalogue's first line, then up to the root.
    QString base = root + u'/' + lines.value(0);
    for (int steps = 0; steps < 100; ++steps) {
        QString parent;
        if (!catalogue::parentCatalogue(base, root, parent))
            break;
        FUZZ_CHECK(parent.size() < base.size() && base.startsWith(parent), fuzz::shown(base) + u' ' + fuzz::shown(parent));
        base = parent;
    }
    return 0;
}
