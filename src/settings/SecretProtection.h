#pragma once
// Protects a secret (the proxy password) for the current user before it is
// stored in a file: AES-256-GCM under a random 32-byte key kept in the user's
// data folder, $XDG_DATA_HOME/quillmere/secret.key (~/.local/share/... when
// XDG_DATA_HOME is unset or relative).
//
// The key is created on the first protect, never while reading; creation is
// safe against several programs doing it at once (the first key wins). A key
// file is used only when it is a regular file of exactly 32 bytes, owned by
// the user, with no group or other permissions.
//
// Text form: "qmp1:" + base64(nonce 12 bytes | ciphertext | tag 16 bytes).
// This protects the value when the preference file is copied or shared on its
// own; it does not protect it from programs running as the same user.
//
// Thread-safe; never throws; no result or detail ever holds the secret itself.
#include <QString>

enum class SecretStatus {
    Ok,
    NotProtected,       // no "qmp1:" mark: a plain value of an earlier version
    Malformed,          // mark present, but bad base64 or too short
    NoKey,              // no key file (new machine, key deleted)
    KeyUnsafe,          // key file is a link, not a regular file, not the user's, open to others or not 32 bytes
    WrongKeyOrTampered, // authentication failed: another key, or the value was altered
    IoError,            // the key could not be read or created
    CryptoError,        // the cipher library refused
};

struct SecretResult {
    SecretStatus status = SecretStatus::CryptoError;
    QString text;   // protect: the protected form; unprotect: the plain value (NotProtected: the input)
    QString detail; // why it failed, in French, for the log; empty on success
    bool ok() const { return status == SecretStatus::Ok; }
};

class SecretProtection {
public:
    static constexpr const char *Mark = "qmp1:";

    // keyPath empty: defaultKeyPath(), looked up at each call.
    explicit SecretProtection(const QString &keyPath = QString());

    static QString defaultKeyPath();
    static bool isProtected(const QString &text);

    // Creates the key when there is none. An empty value is protected like any other.
    SecretResult protect(const QString &plain) const;
    // Never creates the key.
    SecretResult unprotect(const QString &text) const;

    QString keyPath() const;

private:
    QString keyPath_;
};
