#pragma once
// Why a request failed, for the checker's reports: the viewer's own words for
// the cause, with what a publisher or an administrator needs to find it.
#include "course/HttpClient.h"

#include <QString>

namespace qmcheck {

// "fichier introuvable (404)", "erreur du serveur (500 Internal Server Error)",
// "connexion refusée (content.example.org:443, code 7 : ...)".
QString failureWords(const HttpResult &result);

} // namespace qmcheck
