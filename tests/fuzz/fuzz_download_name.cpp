// Download names: whatever name a server suggests, the file is written directly
// in the Downloads folder under a name that is never empty, ".", "..", hidden or
// a path, fits in 200 bytes, and does not change when the rule is applied again.
#include "FuzzCheck.h"

#include "pages/DownloadTarget.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString suggested = QString::fromUtf8(fuzz::bytes(data, size));
    const QString name = qm::safeDownloadFileName(suggested);
    const QString detail = fuzz::shown(suggested) + QStringLiteral(" -> ") + fuzz::shown(name);
    FUZZ_CHECK(!name.isEmpty(), detail);
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."), detail);
    FUZZ_CHECK(!name.startsWith(u'.'), detail);
    FUZZ_CHECK(!name.contains(u'/') && !name.contains(u'\\'), detail);
    FUZZ_CHECK(name == name.trimmed(), detail);
    FUZZ_CHECK(name.toUtf8().size() <= 200, detail);
    for (const QChar c : name)
        FUZZ_CHECK(c.category() != QChar::Other_Control, detail);
    FUZZ_CHECK(qm::safeDownloadFileName(name) == name, detail);

    // The unique path stays in the folder and avoids every taken name.
    QSet<QString> taken{qm::joinDownloadPath(QStringLiteral("/d"), name)};
    for (int n = 1; n <= 2; ++n)
        taken.insert(qm::uniqueDownloadPath(QStringLiteral("/d"), name, [&](const QString &p) { return taken.contains(p); }));
    FUZZ_CHECK(taken.size() == 3, detail);
    for (const QString &path : taken)
        FUZZ_CHECK(path.startsWith(QStringLiteral("/d/")) && !path.mid(3).contains(u'/'), fuzz::shown(path));
    return 0;
}
