#include "browser/CertificateOverrides.h"

#include <QSet>

namespace certificateoverrides {
namespace {
QSet<QString> &hosts()
{
    static QSet<QString> h; // main thread only: the engine asks there
    return h;
}
} // namespace

void noteAccepted(const QString &host) { hosts().insert(host.toLower()); }

bool accepted(const QString &host) { return hosts().contains(host.toLower()); }

} // namespace certificateoverrides
