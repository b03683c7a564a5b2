#include "RequestWords.h"

namespace qmcheck {

bool isTransportFailure(const HttpResult &result)
{
    return result.status == 0 && !result.bodyTooLarge;
}

QString failureWords(const HttpResult &result)
{
    if (result.bodyTooLarge)
        return QStringLiteral("fichier trop volumineux");
    switch (result.status) {
    case 0:
        return QStringLiteral("pas de réponse utilisable du serveur (%1)").arg(result.error);
    case 401:
        return QStringLiteral("le serveur refuse le compte (401)");
    case 403:
        return QStringLiteral("accès interdit (403)");
    case 404:
        return QStringLiteral("introuvable (404)");
    default:
        return QStringLiteral("le serveur répond « %1 %2 »").arg(result.status).arg(result.reason);
    }
}

} // namespace qmcheck
