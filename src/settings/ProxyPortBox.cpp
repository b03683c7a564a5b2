/*
 * Converts the typed proxy port to a number or a message, ignoring surrounding blanks.
 */
#include "settings/ProxyPortBox.h"

#include "common/TextRules.h"

ProxyPortEntry readProxyPortBox(const QString &text)
{
    ProxyPortEntry entry;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        entry.ok = true;
        entry.port = 80;
        return entry;
    }
    int value = 0;
    if (!qm::tryStrToInt(t, value)) {
        entry.message = QStringLiteral("Le port du proxy doit être un nombre entier, par exemple 8080 "
                                       "(laissez la case vide pour le port 80).");
        return entry;
    }
    entry.ok = true;
    // The cast keeps the value modulo 65536: 70000 gives 4464 and -1 gives 65535.
    entry.port = quint16(value);
    return entry;
}
