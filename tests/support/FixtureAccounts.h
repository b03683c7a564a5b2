#pragma once
// The accounts of the fixture content server and proxy that the integration
// tests start. The passwords hold a colon, which basic authentication carries
// in the password part only.
#include <QString>

namespace fixtureaccounts {
inline const QString kUser = QStringLiteral("alice");
inline const QString kPassword = QStringLiteral("s3cr:et-Pw");
inline const QString kProxyUser = QStringLiteral("pu");
inline const QString kProxyPassword = QStringLiteral("pr0xy:Pw");
} // namespace fixtureaccounts
