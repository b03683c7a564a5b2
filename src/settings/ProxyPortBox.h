#pragma once
// Reading the proxy page's port box.
//
// Empty (or blank): 80. A whole number is kept to its low 16 bits, as the port
// always was (65536 gives 0, which turns the proxy off). Anything else is
// refused with a French text to show; the page then stays open.
#include <QString>
#include <QtGlobal>

struct ProxyPortEntry {
    bool ok = false;
    quint16 port = 0;
    QString message; // to show when !ok
};

ProxyPortEntry readProxyPortBox(const QString &text);
