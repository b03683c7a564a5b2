// NSS's headers come first: one of their structures has a field named like a Qt keyword.
#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secmod.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "browser/EngineAuthority.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>

namespace engineauthority {
namespace {

// Non-null means the store is open: storeOpen() tests nothing else, so the folder is put here only
// after NSS has opened on it.
std::unique_ptr<QTemporaryDir> &storeFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

// Empty until a call of trust() succeeds, so the first call never matches it.
QString &trustedFor()
{
    static QString key; // the file and hosts already trusted: set once per run
    return key;
}

// The free function is part of the type, so the deleter holds no state and every early return
// below releases its OpenSSL objects.
template <typename T, void (*Free)(T *)>
struct Freer {
    void operator()(T *p) const { Free(p); }
};
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Freer<X509_NAME, X509_NAME_free>>;

// Reads the calling thread's last NSS error, so it must run before any other NSS call can replace
// it. A code without a name is given as its number.
QString nssError()
{
    const char *name = PR_ErrorToName(PORT_GetError());
    return name ? QString::fromLatin1(name) : QString::number(PORT_GetError());
}

// The value is in OpenSSL's configuration syntax. "hash" is computed from the key of cert and
// "keyid" is read from issuer, so cert needs its public key, and issuer its own key identifier,
// before this is called.
bool addExtension(X509 *cert, X509 *issuer, int nid, const QByteArray &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so ext is freed here whether or not it succeeded; -1 appends it
    // at the end.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool setSerialIssuerAndKey(X509 *cert, const X509_NAME *issuer, EVP_PKEY *publicKey)
{
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    // With the top bit set, the number would read as negative in DER: a first byte of 0xF3 becomes
    // 0x73, which leaves 127 random bits.
    serial[0] &= 0x7f; // positive
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Version 2 stands for X.509 v3, counted from zero; extensions need v3.
    return serialSet && X509_set_version(cert, 2) && X509_set_issuer_name(cert, issuer)
           && X509_set_pubkey(cert, publicKey);
}

// The root of this run: it signs the certificates below, then its key is dropped.
CertPtr makeRoot(EVP_PKEY *key)
{
    CertPtr root(X509_new());
    NamePtr name(X509_NAME_new());
    unsigned char tag[6];
    if (!root || !name || RAND_bytes(tag, sizeof tag) != 1)
        return nullptr;
    // The six random bytes add twelve hex digits, so that roots of different runs do not share a
    // name, by which a certificate's issuer is looked up.
    const QByteArray cn = "Quillmere, autorite de la session " + QByteArray(reinterpret_cast<char *>(tag), sizeof tag).toHex();
    // The chain stops at the first failure and its order matters: the key is set before "hash"
    // needs it, and the signature comes last because it covers everything before it. The start
    // lies one day back, which tolerates a clock that is behind. X509_sign returns the signature's
    // length, 0 on failure.
    const bool ok =
        X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                                   -1, -1, 0)
        && setSerialIssuerAndKey(root.get(), name.get(), key) && X509_set_subject_name(root.get(), name.get())
        && X509_gmtime_adj(X509_getm_notBefore(root.get()), -24L * 3600)
        && X509_gmtime_adj(X509_getm_notAfter(root.get()), 3650L * 24 * 3600)
        && addExtension(root.get(), root.get(), NID_basic_constraints, "critical,CA:TRUE")
        && addExtension(root.get(), root.get(), NID_key_usage, "critical,keyCertSign")
        && addExtension(root.get(), root.get(), NID_subject_key_identifier, "hash")
        && X509_sign(root.get(), key, EVP_sha256()) > 0;
    return ok ? std::move(root) : nullptr;
}

// The names a certificate under the authority may carry: the hosts, and for a
// kind of name no host has, nothing at all (".invalid" never resolves; every
// address of both families excluded). A name also covers the names under it.
QByteArray nameConstraints(const QStringList &hosts)
{
    QByteArrayList dns, ip;
    for (const QString &host : hosts) {
        QHostAddress address;
        if (address.setAddress(host)) {
            const bool v4 = address.protocol() == QHostAddress::IPv4Protocol;
            // A mask of all ones permits exactly this one address.
            ip << "permitted;IP:" + address.toString().toLatin1() + '/'
                      + (v4 ? QByteArray("255.255.255.255") : QByteArray("FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"));
        } else {
            dns << "permitted;DNS:" + QUrl::toAce(host);
        }
    }
    if (dns.isEmpty())
        dns << "permitted;DNS:invalid";
    if (ip.isEmpty())
        ip << "excluded;IP:0.0.0.0/0.0.0.0" << "excluded;IP:::/::";
    return "critical," + (dns + ip).join(',');
}

// The authority's own name and key, vouched for by the root for the hosts only.
CertPtr makeBoundCopy(X509 *authority, X509 *root, EVP_PKEY *rootKey, const QByteArray &constraints)
{
    CertPtr copy(X509_new());
    if (!copy)
        return nullptr;
    // Subject and public key are the authority's, so a server certificate it signed verifies
    // against this copy too, without the authority's private key. Issuer and signature are the
    // root's, which brings in the constraints. The dates are also the authority's, so the copy
    // expires with it.
    bool ok = setSerialIssuerAndKey(copy.get(), X509_get_subject_name(root), X509_get0_pubkey(authority))
              && X509_set_subject_name(copy.get(), X509_get_subject_name(authority))
              && X509_set1_notBefore(copy.get(), X509_get0_notBefore(authority))
              && X509_set1_notAfter(copy.get(), X509_get0_notAfter(authority))
              && addExtension(copy.get(), root, NID_basic_constraints, "critical,CA:TRUE")
              && addExtension(copy.get(), root, NID_key_usage, "critical,keyCertSign,cRLSign")
              && addExtension(copy.get(), root, NID_name_constraints, constraints)
              && addExtension(copy.get(), root, NID_authority_key_identifier, "keyid:always");
    // The same key identifier as the authority's, which its certificates name as their issuer's.
    const int at = X509_get_ext_by_NID(authority, NID_subject_key_identifier, -1);
    // The index is -1 when the authority has no such extension; the identifier is then computed
    // from its key.
    ok = ok
         && (at >= 0 ? X509_add_ext(copy.get(), X509_get_ext(authority, at), -1) == 1
                     : addExtension(copy.get(), root, NID_subject_key_identifier, "hash"));
    ok = ok && X509_sign(copy.get(), rootKey, EVP_sha256()) > 0;
    return ok ? std::move(copy) : nullptr;
}

// Into the private database; trust as certutil writes it ("C,," a root for servers).
bool store(X509 *cert, const char *trust, const QByteArray &nickname, QString *why)
{
    // A null pointer makes i2d_X509 allocate the buffer, which is released with OPENSSL_free
    // below.
    unsigned char *der = nullptr;
    const int size = i2d_X509(cert, &der);
    if (size <= 0) {
        *why = QStringLiteral("certificat illisible");
        return false;
    }
    SECItem item{siBuffer, der, unsigned(size)};
    // The last argument has NSS copy the DER bytes, so the buffer can be freed right after.
    CERTCertificate *nssCert = CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
    OPENSSL_free(der);
    PK11SlotInfo *slot = PK11_GetInternalKeySlot();
    bool ok = nssCert && slot && PK11_ImportCert(slot, nssCert, CK_INVALID_HANDLE, nickname.constData(), PR_FALSE) == SECSuccess;
    // The bound copies come with a null trust: they get none of their own and count only through
    // the root that signed them.
    if (ok && trust) {
        CERTCertTrust t;
        ok = CERT_DecodeTrustString(&t, trust) == SECSuccess
             && CERT_ChangeCertTrust(CERT_GetDefaultCertDB(), nssCert, &t) == SECSuccess;
    }
    // The error is read before the releases below, which could change it.
    if (!ok)
        *why = QStringLiteral("NSS : ") + nssError();
    if (slot)
        PK11_FreeSlot(slot);
    if (nssCert)
        CERT_DestroyCertificate(nssCert);
    return ok;
}

} // namespace

bool storeOpen() { return storeFolder() != nullptr; }

bool openPrivateStore(QString *why)
{
    if (storeOpen())
        return true;
    // NSS keeps the database it was first opened on, so opening it again would not bring in the
    // private one.
    if (NSS_IsInitialized()) {
        *why = QStringLiteral("NSS déjà ouvert dans ce processus");
        return false;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quillmere-autorite-XXXXXX")); // mode 700
    if (!folder->isValid()) {
        *why = QStringLiteral("dossier privé impossible dans ") + base;
        return false;
    }
    // The "sql:" prefix selects NSS's SQLite format, the one that keeps its certificates in
    // cert9.db.
    const QByteArray config = "sql:" + QFile::encodeName(folder->path());
    // On failure the local pointer still owns the folder and removes it on return.
    if (NSS_InitReadWrite(config.constData()) != SECSuccess) {
        *why = QStringLiteral("NSS : ") + nssError();
        return false;
    }
    // An empty password, as the engine gives a new database: no question ever asked.
    if (PK11SlotInfo *slot = PK11_GetInternalKeySlot()) {
        if (PK11_NeedUserInit(slot))
            PK11_InitPin(slot, nullptr, nullptr);
        PK11_FreeSlot(slot);
    }
    // The learner's own database, read only: what they trust themselves still holds.
    const QString learner = QDir::home().filePath(QStringLiteral(".pki/nssdb"));
    // The path stands between single quotes in the specification, so an apostrophe in it would end
    // the value early; such a path is passed over. Without this database, or if it does not open,
    // the private store still works.
    if (QFileInfo::exists(learner + QStringLiteral("/cert9.db")) && !learner.contains(u'\'')) {
        const QByteArray spec = "configdir='sql:" + QFile::encodeName(learner)
                                + "' tokenDescription='NSS Certificate DB (learner)' flags=readOnly";
        if (PK11SlotInfo *slot = SECMOD_OpenUserDB(spec.constData()))
            PK11_FreeSlot(slot);
    }
    storeFolder() = std::move(folder);
    return true;
}

bool trust(const QString &caFile, const QStringList &hosts, QString *why)
{
    if (!storeOpen()) {
        *why = QStringLiteral("magasin privé fermé");
        return false;
    }
    // Lower case, without blanks or repeats, in the order given: "Cours.example", "",
    // "cours.example" become the one name "cours.example".
    QStringList names;
    for (const QString &h : hosts)
        if (!h.isEmpty() && !names.contains(h.toLower()))
            names << h.toLower();
    // The same file and names again return at once, without a second root. The order of the names
    // counts, so the same hosts in another order are a new key.
    const QString key = caFile + u'\n' + names.join(u'\n');
    if (key == trustedFor())
        return true;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (authorities.isEmpty() || names.isEmpty()) {
        *why = authorities.isEmpty() ? QStringLiteral("aucun certificat dans ") + caFile : QStringLiteral("aucun hôte");
        return false;
    }
    KeyPtr rootKey(EVP_EC_gen("P-256"));
    CertPtr root = rootKey ? makeRoot(rootKey.get()) : nullptr;
    if (!root) {
        *why = QStringLiteral("racine de session impossible");
        return false;
    }
    const QByteArray constraints = nameConstraints(names);
    // Every copy is made before anything is stored, so an authority that cannot be bound leaves
    // the database as it was.
    std::vector<CertPtr> copies;
    for (const QSslCertificate &authority : authorities) {
        const QByteArray der = authority.toDer();
        // d2i_X509 moves the pointer it is given, hence a separate one from the array's own.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        CertPtr parsed(d2i_X509(nullptr, &p, der.size()));
        CertPtr copy = parsed ? makeBoundCopy(parsed.get(), root.get(), rootKey.get(), constraints) : nullptr;
        if (!copy) {
            *why = QStringLiteral("certificat de %1 impossible à lier aux hôtes").arg(authority.subjectDisplayName());
            return false;
        }
        copies.push_back(std::move(copy));
    }
    rootKey.reset(); // nothing more will be signed by it
    // The time in milliseconds keeps the nicknames of successive calls apart; the root ends in
    // "-racine", the copies in "-0", "-1" and so on.
    const QByteArray nick = "quillmere-session-" + QByteArray::number(qint64(QDateTime::currentMSecsSinceEpoch()));
    if (!store(root.get(), "C,,", nick + "-racine", why))
        return false;
    for (size_t i = 0; i < copies.size(); ++i)
        if (!store(copies[i].get(), nullptr, nick + '-' + QByteArray::number(qulonglong(i)), why))
            return false;
    // Recorded only once everything is stored, so a call that failed is run in full the next time.
    trustedFor() = key;
    return true;
}

QStringList namesOutside(const QSslCertificate &leaf, const QStringList &hosts)
{
    QStringList dnsHosts;
    QList<QHostAddress> addressHosts;
    for (const QString &host : hosts) {
        QHostAddress address;
        // Addresses are compared as values, not as text, so different spellings of one IPv6
        // address match.
        if (address.setAddress(host))
            addressHosts << address;
        else if (!host.isEmpty())
            dnsHosts << QString::fromLatin1(QUrl::toAce(host)).toLower();
    }
    QStringList outside;
    const auto names = leaf.subjectAlternativeNames();
    // Only DNS names and addresses are checked, the two kinds that nameConstraints() writes.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() == QSsl::DnsEntry) {
            const QString name = it.value().toLower();
            bool covered = false;
            for (const QString &d : std::as_const(dnsHosts))
                covered = covered || name == d || name.endsWith(u'.' + d);
            if (!covered)
                outside << name;
        } else if (it.key() == QSsl::IpAddressEntry && !addressHosts.contains(QHostAddress(it.value()))) {
            outside << it.value();
        }
    }
    // A certificate without alternative names must not pass as covered, so a placeholder keeps the
    // result from being empty.
    if (names.isEmpty())
        outside << QStringLiteral("(aucun nom)");
    return outside;
}

// Destroying the QTemporaryDir deletes the folder with its contents, and storeOpen() is false from
// then on. NSS is not shut down here.
void removeStoreFolder() { storeFolder().reset(); }

} // namespace engineauthority
