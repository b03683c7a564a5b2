#pragma once
// Why a request failed, in French, for the checker's reports.
#include "course/HttpClient.h"

#include <QString>

namespace qmcheck {

// "introuvable (404)", "le serveur refuse le compte (401)", "pas de réponse du serveur (...)"...
QString failureWords(const HttpResult &result);
// True when the failure is the connection's (no answer, TLS, time-out), not the file's.
bool isTransportFailure(const HttpResult &result);

} // namespace qmcheck
