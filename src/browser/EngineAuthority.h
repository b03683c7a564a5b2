#pragma once
// The deployment's own certificate authority (CaFile), trusted by the engine
// itself, so that its HTTP cache and its fetches ahead work for the content
// server as for a server with a public certificate. The engine keeps nothing
// from a server it trusts only through an accepted certificate error.
//
// Chromium reads its trust from NSS, which it opens once per process on the
// learner's database (~/.pki/nssdb, shared with their other browsers: never
// written here). A second opening of NSS is a no-op, so this program opens it
// first, on a database of its own in a private folder, with the learner's
// database beside it read only (their own trust still applies). In it, the
// authority is trusted only through a certificate that names the content
// server's hosts as the only ones it may vouch for, signed by a root made for
// this run, whose private key is dropped at once: nothing on the disk can
// sign anything, and no other host is trusted through CaFile.
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace engineauthority {

// Opens NSS on the private database. Before the engine's first profile;
// false (with the reason) if NSS is already open or the folder cannot be made.
bool openPrivateStore(QString *why);
bool storeOpen();

// Makes the engine trust the authorities of the PEM file for these hosts
// only (names or IP addresses). False, with the reason, if it cannot.
bool trust(const QString &caFile, const QStringList &hosts, QString *why);

// The names of the server's certificate that the bound to these hosts would
// not cover. Chromium holds name constraints against every name of a
// certificate and refuses one that breaks them for good (no override), so
// the bound is made only when this is empty.
QStringList namesOutside(const QSslCertificate &leaf, const QStringList &hosts);

// Removes the private folder; at the very end of the process.
void removeStoreFolder();

} // namespace engineauthority
