/*
 * Reduces the raw numbers of a finished transfer, or of a page load that failed, to one
 * FailureCause, and words that cause in French. classifyFailure takes the evidence in a fixed
 * order: size limit, proxy tunnel, curl code, then HTTP status, with curlCause, connectCause,
 * certificateCause and statusCause settling the details. failureText and failureAdvice speak to
 * people, while failureDetail writes the same TransferOutcome out with its numbers for the log.
 * classifyPageError maps the browser engine's codes onto the same causes. No state is kept between
 * calls.
 */
#include "course/RequestFailure.h"

#include <cerrno>
#include <curl/curl.h>

QString failureText(FailureCause cause)
{
    // There is no default, so a compiler that warns about unhandled enumerators can point out a
    // cause added without its wording. The return after the switch serves values outside the
    // enumeration.
    switch (cause) {
    case FailureCause::None: return QString();
    case FailureCause::NoNetwork: return QStringLiteral("réseau indisponible ou serveur introuvable");
    case FailureCause::ConnectionRefused: return QStringLiteral("connexion refusée");
    case FailureCause::TimedOut: return QStringLiteral("délai d'attente dépassé");
    case FailureCause::CertificateUntrusted: return QStringLiteral("certificat du serveur non reconnu");
    case FailureCause::CertificateExpired: return QStringLiteral("certificat du serveur expiré");
    case FailureCause::CertificateWrongName: return QStringLiteral("certificat établi pour un autre nom");
    case FailureCause::TlsHandshake: return QStringLiteral("échec de la négociation TLS");
    case FailureCause::AccountRefused: return QStringLiteral("compte refusé (401)");
    case FailureCause::ProxyRefused: return QStringLiteral("proxy refusé (407)");
    case FailureCause::NotFound: return QStringLiteral("fichier introuvable (404)");
    case FailureCause::ServerError: return QStringLiteral("erreur du serveur");
    case FailureCause::TooLarge: return QStringLiteral("réponse trop volumineuse");
    case FailureCause::Malformed: return QStringLiteral("réponse incorrecte");
    }
    return QString();
}

QString failureAdvice(FailureCause cause)
{
    // Causes that call for the same action share a sentence, so this is coarser than failureText:
    // an untrusted certificate and a wrong name read alike here.
    switch (cause) {
    case FailureCause::None: return QString();
    case FailureCause::NoNetwork:
    case FailureCause::TimedOut: return QStringLiteral("Vérifiez votre connexion réseau");
    case FailureCause::ConnectionRefused:
        return QStringLiteral("Vérifiez votre connexion réseau ; si elle fonctionne, le serveur est arrêté : "
                              "réessayez plus tard");
    case FailureCause::ProxyRefused:
        return QStringLiteral("Vérifiez le proxy (bouton « Paramètres Proxy », sous la liste des cours)");
    case FailureCause::AccountRefused: return QStringLiteral("Votre compte a été refusé : prévenez votre administrateur");
    case FailureCause::CertificateUntrusted:
    case FailureCause::CertificateWrongName:
        return QStringLiteral("Le certificat du serveur n'est pas reconnu : prévenez votre administrateur");
    case FailureCause::CertificateExpired:
        return QStringLiteral("Le certificat du serveur n'est plus valable : vérifiez la date de cet ordinateur, "
                              "sinon prévenez votre administrateur");
    case FailureCause::TlsHandshake:
        return QStringLiteral("La connexion sécurisée n'a pas pu s'établir : prévenez votre administrateur");
    case FailureCause::NotFound:
        return QStringLiteral("Le fichier manque sur le serveur : prévenez votre administrateur");
    case FailureCause::ServerError: return QStringLiteral("Le serveur est en difficulté : réessayez plus tard");
    case FailureCause::TooLarge:
    case FailureCause::Malformed:
        return QStringLiteral("Le serveur a donné une réponse inattendue : prévenez votre administrateur");
    }
    return QString();
}

namespace {

// OpenSSL's verification results that matter here (x509_vfy.h; stable numbers).
constexpr long kX509Ok = 0;
constexpr long kX509Unspecified = 1;
constexpr long kX509CertHasExpired = 10;
constexpr long kX509HostnameMismatch = 62;
constexpr long kX509IpAddressMismatch = 64;

// Used only after curl has reported a failed verification, so 0 does not mean success here: the
// chain passed and the name is what failed. Thus 0, 1, 62 and 64 give CertificateWrongName, 10
// gives CertificateExpired, and another result such as 20 gives CertificateUntrusted.
FailureCause certificateCause(long verifyResult)
{
    switch (verifyResult) {
    case kX509CertHasExpired:
        return FailureCause::CertificateExpired;
    // libcurl checks the name itself, after a chain that verified, and leaves
    // "unspecified" (or nothing) in the result when the name does not match.
    case kX509Ok:
    case kX509Unspecified:
    case kX509HostnameMismatch:
    case kX509IpAddressMismatch:
        return FailureCause::CertificateWrongName;
    default:
        return FailureCause::CertificateUntrusted;
    }
}

// The proxy answered the tunnel's CONNECT with anything but success.
bool tunnelRefused(const TransferOutcome &o)
{
    // 0 means no CONNECT was answered, as on a direct connection, and so is no refusal. An answer
    // of 200 opens the tunnel; 503 counts as refused.
    return o.proxyConnectCode != 0 && (o.proxyConnectCode < 200 || o.proxyConnectCode > 299);
}

// The default covers ECONNREFUSED but also 0 and errors not listed, so a failed connection without
// a known system error reads as refused.
FailureCause connectCause(int osErrno)
{
    switch (osErrno) {
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return FailureCause::NoNetwork;
    case ETIMEDOUT:
        return FailureCause::TimedOut;
    default:
        return FailureCause::ConnectionRefused;
    }
}

// Reached only when curl reported no error, so the answer itself is at fault. For example 503
// gives ServerError, while 302, 403 and 0 (no readable status) end as Malformed.
FailureCause statusCause(int status)
{
    if (status == 401)
        return FailureCause::AccountRefused;
    if (status == 407)
        return FailureCause::ProxyRefused;
    if (status == 404)
        return FailureCause::NotFound;
    if (status >= 500 && status <= 599)
        return FailureCause::ServerError;
    // A redirection (never followed), another refusal, a 200 without "OK", no readable status line.
    return FailureCause::Malformed;
}

FailureCause curlCause(const TransferOutcome &o)
{
    switch (o.curlCode) {
    // A malformed address and a broken send or receive are grouped with failed name lookups, so
    // the learner is told to check the network for these too.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return FailureCause::NoNetwork;
    case CURLE_COULDNT_CONNECT:
        // The curl code alone does not tell an unreachable network from a refusal; the system's
        // error does.
        return connectCause(o.osErrno);
    case CURLE_OPERATION_TIMEDOUT:
        return FailureCause::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateCause(o.tlsVerifyResult);
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return FailureCause::CertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT:
        return FailureCause::TlsHandshake;
    case CURLE_FILESIZE_EXCEEDED:
        return FailureCause::TooLarge;
    default:
        // A weird, truncated or badly chunked answer (43 in this libcurl), a status code
        // out of range (1), nothing at all, a bad header.
        return FailureCause::Malformed;
    }
}

} // namespace

// The first match wins, so the order decides when several fields are set. A request that never
// started must not come here: its code of -1 would reach curlCause's default and be called
// Malformed.
FailureCause classifyFailure(const TransferOutcome &o)
{
    // The size limit outranks whatever curl code or status accompanies it; otherwise a stopped
    // transfer would be named after the way it was stopped.
    if (o.bodyTooLarge)
        return FailureCause::TooLarge;
    // 407 is the proxy's refusal of our account; some proxies (tinyproxy) say 401 instead.
    if (o.proxyConnectCode == 407 || o.proxyConnectCode == 401)
        return FailureCause::ProxyRefused;
    // The proxy would not open the tunnel (it could not reach the server, or will not).
    if (tunnelRefused(o))
        return FailureCause::ConnectionRefused;
    // The status counts only once the transfer has completed: a 200 followed by CURLE_RECV_ERROR
    // is NoNetwork, not a malformed answer.
    if (o.curlCode != CURLE_OK)
        return curlCause(o);
    return statusCause(o.status);
}

// Built from left to right: the address, the proxy if one was used, a refused CONNECT, then
// exactly one ending. A refused tunnel can therefore show both its CONNECT code and the curl
// error, as in "h:443 par le proxy p:3128, CONNECT 503, code 56".
QString failureDetail(const TransferOutcome &o)
{
    // A colon inside the host marks an IPv6 address, bracketed so that the port stays distinct:
    // "::1" and 443 give "[::1]:443".
    QString detail = o.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(o.host).arg(o.port)
                                                         : QStringLiteral("%1:%2").arg(o.host).arg(o.port);
    if (!o.proxyHost.isEmpty())
        detail += QStringLiteral(" par le proxy %1:%2").arg(o.proxyHost).arg(o.proxyPort);
    if (tunnelRefused(o))
        detail += QStringLiteral(", CONNECT %1").arg(o.proxyConnectCode);
    if (o.bodyTooLarge) {
        // Tested first, as in classifyFailure, so the log and the cause agree.
        detail += QStringLiteral(", plus de %1 octets").arg(o.maxBodyBytes);
    } else if (o.curlCode == kNoTransfer) {
        detail += QStringLiteral(", ") + o.curlText;
    } else if (o.curlCode != CURLE_OK) {
        detail += QStringLiteral(", code %1").arg(o.curlCode);
        if (!o.curlText.isEmpty())
            detail += QStringLiteral(" : ") + o.curlText;
        // The result is left out when it is 0, as after a name mismatch, because "X509 0" would
        // look like a successful check.
        if (o.curlCode == CURLE_PEER_FAILED_VERIFICATION && o.tlsVerifyResult != kX509Ok)
            detail += QStringLiteral(" (X509 %1)").arg(o.tlsVerifyResult);
    } else if (o.status != 0) {
        // An empty reason would leave a space at the end; trimmed() turns ", HTTP 404 " into ",
        // HTTP 404".
        detail += QStringLiteral(", HTTP %1 %2").arg(o.status).arg(o.reason).trimmed();
    } else {
        detail += QStringLiteral(", ligne d'état illisible");
    }
    return detail;
}

FailureCause classifyPageError(int netError)
{
    // The engine's certificate errors are -200 to -299, its name and connection errors
    // -100 to -199 (net_error_list.h); the few that matter here by number.
    switch (netError) {
    case -7:   // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return FailureCause::TimedOut;
    // A proxy that cannot be reached or will not open the tunnel counts as a refused connection,
    // in line with classifyFailure's treatment of a refused CONNECT.
    case -102: // CONNECTION_REFUSED
    case -111: // TUNNEL_CONNECTION_FAILED
    case -130: // PROXY_CONNECTION_FAILED
        return FailureCause::ConnectionRefused;
    case -21:  // NETWORK_CHANGED
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -103: // CONNECTION_ABORTED
    case -104: // CONNECTION_FAILED
    case -105: // NAME_NOT_RESOLVED
    case -106: // INTERNET_DISCONNECTED
    case -108: // ADDRESS_INVALID
    case -109: // ADDRESS_UNREACHABLE
    case -137: // NAME_RESOLUTION_FAILED
        return FailureCause::NoNetwork;
    case -115: // PROXY_AUTH_REQUESTED
    case -127: // PROXY_AUTH_UNSUPPORTED
        return FailureCause::ProxyRefused;
    case -107: // SSL_PROTOCOL_ERROR
    case -113: // SSL_VERSION_OR_CIPHER_MISMATCH
    case -117: // BAD_SSL_CLIENT_AUTH_CERT
    case -123: // SSL_RENEGOTIATION_REQUESTED
        return FailureCause::TlsHandshake;
    // This code and the next lie inside the certificate range tested in the default, and are
    // listed to get their own cause.
    case -200: // CERT_COMMON_NAME_INVALID
        return FailureCause::CertificateWrongName;
    case -201: // CERT_DATE_INVALID
        return FailureCause::CertificateExpired;
    default:
        // What is left of the certificate range is untrusted: -202 gives CertificateUntrusted,
        // while -3 and -300 give None.
        return netError <= -200 && netError >= -299 ? FailureCause::CertificateUntrusted : FailureCause::None;
    }
}
