#pragma once
// The program's one proxy-settings object. The program's own requests go
// through the proxy only when Host is not empty and Port is above 0; the user
// name and password then answer the proxy's authentication.
#include <QString>
#include <QtGlobal>

struct ProxyData {
    QString Host;
    quint16 Port = 0;
    QString UserName;
    QString Password;

    bool inUse() const { return !Host.isEmpty() && Port > 0; }
};
