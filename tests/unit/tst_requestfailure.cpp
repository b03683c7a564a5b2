/*
 * Checks how a transfer's outcome, or a page load's error number, becomes a FailureCause, and how
 * that cause is worded for people. The rows build a TransferOutcome by hand with outcome(), so no
 * network is involved; classify() then gives the same value to classifyFailure() for the cause and
 * to failureDetail() for the technical line. Page errors take a separate route, from a plain
 * integer through classifyPageError(). The last test walks the range of causes and checks the text
 * and advice that go with each.
 */
#include "QmTest.h"

#include "course/RequestFailure.h"

#include <cerrno>
#include <curl/curl.h>

// Qt Test stores table cells as QVariant, so addColumn and QFETCH need these types declared, at
// global scope and before their first use.
Q_DECLARE_METATYPE(FailureCause)
Q_DECLARE_METATYPE(TransferOutcome)

namespace {

// A transfer to content.example.org:443 that ended as described.
TransferOutcome outcome(int curlCode, int status = 0, long verify = 0, long connectCode = 0, int osErrno = 0)
{
    // Fields left out here, such as the proxy host and bodyTooLarge, keep the defaults of
    // TransferOutcome; rows that need them change the returned copy.
    TransferOutcome o;
    o.host = QStringLiteral("content.example.org");
    o.port = 443;
    o.curlCode = curlCode;
    // curl_easy_strerror() has a text for code 0 too, so a successful code is given an empty
    // string instead of "No error".
    o.curlText = curlCode ? QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode))) : QString();
    o.status = status;
    o.reason = status == 401 ? QStringLiteral("Unauthorized") : QString();
    o.tlsVerifyResult = verify;
    o.proxyConnectCode = connectCode;
    o.osErrno = osErrno;
    return o;
}

} // namespace

class TestRequestFailure : public QObject {
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<TransferOutcome>("outcome");
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<QString>("detail");
        using C = FailureCause;
        const QString at = QStringLiteral("content.example.org:443");
        QTest::newRow("name not found") << outcome(CURLE_COULDNT_RESOLVE_HOST) << C::NoNetwork << at + ", code 6";
        QTest::newRow("proxy name not found") << outcome(CURLE_COULDNT_RESOLVE_PROXY) << C::NoNetwork << "code 5";
        // libcurl reports code 7 for several connection failures, so the system's errno has to
        // tell them apart: ECONNREFUSED means a machine answered, while ENETUNREACH and
        // EHOSTUNREACH below mean that none was reached.
        QTest::newRow("refused") << outcome(CURLE_COULDNT_CONNECT, 0, 0, 0, ECONNREFUSED) << C::ConnectionRefused
                                 << at + ", code 7 : Couldn't connect";
        // With errno 0 there is nothing to refine code 7 with, and the cause falls back to a
        // refused connection.
        QTest::newRow("refused, no errno") << outcome(CURLE_COULDNT_CONNECT) << C::ConnectionRefused << "code 7";
        QTest::newRow("network unreachable") << outcome(CURLE_COULDNT_CONNECT, 0, 0, 0, ENETUNREACH) << C::NoNetwork << "code 7";
        QTest::newRow("host unreachable") << outcome(CURLE_COULDNT_CONNECT, 0, 0, 0, EHOSTUNREACH) << C::NoNetwork << "code 7";
        // The status line had already arrived with 200 when time ran out; the curl code must win
        // over the status.
        QTest::newRow("time-out") << outcome(CURLE_OPERATION_TIMEDOUT, 200) << C::TimedOut << "code 28";
        // The same code 60 covers the rows down to the OpenSSL name check; the third argument, the
        // TLS verify result, is what separates authority, dates and name.
        QTest::newRow("unknown authority") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 20) << C::CertificateUntrusted << "X509 20";
        QTest::newRow("self-signed") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 18) << C::CertificateUntrusted << "code 60";
        QTest::newRow("expired") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 10) << C::CertificateExpired << "X509 10";
        // Despite being a matter of dates, a certificate that is not yet valid counts as
        // untrusted, not as expired.
        QTest::newRow("not yet valid") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 9) << C::CertificateUntrusted << "X509 9";
        // A verify result of 0 means OpenSSL had no complaint about the chain, so what libcurl
        // rejected is taken to be the name. The detail is then searched for the curl code, as
        // there is no X509 number worth quoting.
        QTest::newRow("name checked by libcurl") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 0) << C::CertificateWrongName << "code 60";
        QTest::newRow("name checked by libcurl, unspecified") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 1) << C::CertificateWrongName << "code 60";
        QTest::newRow("name checked by OpenSSL") << outcome(CURLE_PEER_FAILED_VERIFICATION, 0, 62) << C::CertificateWrongName << "X509 62";
        QTest::newRow("handshake") << outcome(CURLE_SSL_CONNECT_ERROR) << C::TlsHandshake << "code 35";
        QTest::newRow("bad CA file") << outcome(CURLE_SSL_CACERT_BADFILE) << C::CertificateUntrusted << "code 77";
        QTest::newRow("proxy 407") << outcome(CURLE_RECV_ERROR, 0, 0, 407) << C::ProxyRefused << "CONNECT 407";
        // The proxy's answer to CONNECT is decisive even when the curl code is 0, so it cannot be
        // looked at only after a curl failure.
        QTest::newRow("proxy 407 whatever the code") << outcome(CURLE_OK, 0, 0, 407) << C::ProxyRefused << "CONNECT 407";
        QTest::newRow("proxy refusing with 401") << outcome(CURLE_RECV_ERROR, 0, 0, 401) << C::ProxyRefused << "CONNECT 401";
        // A CONNECT answer is not always a refusal by the proxy: 502 says that it could not reach
        // the server, hence a refused connection.
        QTest::newRow("proxy cannot reach the server") << outcome(CURLE_RECV_ERROR, 0, 0, 502) << C::ConnectionRefused << "CONNECT 502";
        // Same curl code as the proxy rows above, but with no CONNECT answer it means a lost
        // network.
        QTest::newRow("connection lost") << outcome(CURLE_RECV_ERROR) << C::NoNetwork << "code 56";
        QTest::newRow("401") << outcome(CURLE_OK, 401) << C::AccountRefused << at + ", HTTP 401 Unauthorized";
        QTest::newRow("404") << outcome(CURLE_OK, 404) << C::NotFound << "HTTP 404";
        QTest::newRow("500") << outcome(CURLE_OK, 500) << C::ServerError << "HTTP 500";
        QTest::newRow("302 not followed") << outcome(CURLE_OK, 302) << C::Malformed << "HTTP 302";
        QTest::newRow("403") << outcome(CURLE_OK, 403) << C::Malformed << "HTTP 403";
        // Even 200 is a failure once an outcome is classified: a status without a cause of its own
        // ends as Malformed, as 302 and 403 do above.
        QTest::newRow("200 without OK") << outcome(CURLE_OK, 200) << C::Malformed << "HTTP 200";
        QTest::newRow("no status line") << outcome(CURLE_OK, 0) << C::Malformed << "ligne d'état illisible";
        QTest::newRow("weird reply") << outcome(CURLE_WEIRD_SERVER_REPLY) << C::Malformed << "code 8";
        QTest::newRow("truncated") << outcome(CURLE_PARTIAL_FILE, 200) << C::Malformed << "code 18";
        // The body's framing broke after a 404 status had come in; the curl code wins again, so
        // this is not NotFound.
        QTest::newRow("bad chunk") << outcome(CURLE_BAD_FUNCTION_ARGUMENT, 404) << C::Malformed << "code 43";
        QTest::newRow("status code out of range") << outcome(CURLE_UNSUPPORTED_PROTOCOL) << C::Malformed << "code 1";
        QTest::newRow("nothing came") << outcome(CURLE_GOT_NOTHING) << C::Malformed << "code 52";
        QTest::newRow("announced too large") << outcome(CURLE_FILESIZE_EXCEEDED, 200) << C::TooLarge << "code 63";
        // The cap cuts a chunked body short in the write callback, which libcurl reports as a mere
        // write error. The bodyTooLarge flag is what turns it into TooLarge, and maxBodyBytes
        // supplies the 1024 in the detail.
        TransferOutcome capped = outcome(CURLE_WRITE_ERROR, 200);
        capped.bodyTooLarge = true;
        capped.maxBodyBytes = 1024;
        QTest::newRow("chunked past the cap") << capped << C::TooLarge << "plus de 1024 octets";
        TransferOutcome viaProxy = outcome(CURLE_COULDNT_CONNECT);
        viaProxy.proxyHost = QStringLiteral("proxy.lan");
        viaProxy.proxyPort = 3128;
        QTest::newRow("through a proxy") << viaProxy << C::ConnectionRefused << at + " par le proxy proxy.lan:3128, code 7";
        // An IPv6 address needs brackets in the detail, or the colon before the port would read as
        // part of the address.
        TransferOutcome v6 = outcome(CURLE_COULDNT_CONNECT);
        v6.host = QStringLiteral("::1");
        QTest::newRow("IPv6 address") << v6 << C::ConnectionRefused << "[::1]:443, code 7";
    }
    void classify()
    {
        QFETCH(TransferOutcome, outcome);
        QFETCH(FailureCause, cause);
        QFETCH(QString, detail);
        QCOMPARE(classifyFailure(outcome), cause);
        const QString d = failureDetail(outcome);
        // The detail also carries libcurl's own wording, which can change with its version, so a
        // part of it is searched for instead of comparing the whole.
        QVERIFY2(d.contains(detail), qPrintable(d));
    }

    // A request that never started (its cause is the caller's): the detail still names the server and why.
    void detailOfARequestThatNeverStarted()
    {
        // The comparison is exact here because the text is set by hand: it shows that no "code"
        // part is added for kNoTransfer.
        TransferOutcome local = outcome(kNoTransfer);
        local.curlText = QStringLiteral("cannot read the CA file /x.pem");
        QCOMPARE(failureDetail(local), QStringLiteral("content.example.org:443, cannot read the CA file /x.pem"));
    }

    void pageErrors_data()
    {
        QTest::addColumn<int>("netError");
        QTest::addColumn<FailureCause>("cause");
        using C = FailureCause;
        // An aborted load gives no cause, so there is nothing to report to the reader.
        QTest::newRow("aborted") << -3 << C::None;
        QTest::newRow("too many retries") << -375 << C::None;
        // Network errors are negative in this table; a positive number such as an HTTP status must
        // give no cause.
        QTest::newRow("HTTP 404") << 404 << C::None;
        QTest::newRow("name not resolved") << -105 << C::NoNetwork;
        QTest::newRow("refused") << -102 << C::ConnectionRefused;
        QTest::newRow("timed out") << -118 << C::TimedOut;
        QTest::newRow("proxy authentication") << -115 << C::ProxyRefused;
        QTest::newRow("TLS protocol") << -107 << C::TlsHandshake;
        QTest::newRow("name in the certificate") << -200 << C::CertificateWrongName;
        QTest::newRow("certificate dates") << -201 << C::CertificateExpired;
        QTest::newRow("unknown authority") << -202 << C::CertificateUntrusted;
    }
    void pageErrors()
    {
        QFETCH(int, netError);
        QFETCH(FailureCause, cause);
        QCOMPARE(classifyPageError(netError), cause);
    }

    // Every cause has its own words for people, and something to do about it.
    void everyCauseIsWorded()
    {
        QSet<QString> texts;
        // The walk relies on the enum values being contiguous from NoNetwork to Malformed. A cause
        // added outside these two ends would not be checked.
        for (int c = int(FailureCause::NoNetwork); c <= int(FailureCause::Malformed); ++c) {
            const auto cause = FailureCause(c);
            const QString text = failureText(cause);
            // The text starts in lower case and the advice below in upper case; the emptiness test
            // comes first because at(0) needs a character.
            QVERIFY2(!text.isEmpty() && text.at(0).isLower(), qPrintable(text));
            // Two causes with the same words could not be told apart by the reader, so a duplicate
            // fails.
            QVERIFY2(!texts.contains(text), qPrintable(text));
            texts.insert(text);
            QVERIFY2(!failureAdvice(cause).isEmpty() && failureAdvice(cause).at(0).isUpper(), qPrintable(text));
        }
        QVERIFY(failureText(FailureCause::None).isEmpty());
        QVERIFY(failureAdvice(FailureCause::None).isEmpty());
        QCOMPARE(failureText(FailureCause::ConnectionRefused), QStringLiteral("connexion refusée"));
        QCOMPARE(failureAdvice(FailureCause::AccountRefused),
                 QStringLiteral("Votre compte a été refusé : prévenez votre administrateur"));
    }
};

QM_TEST_MAIN(TestRequestFailure)
#include "tst_requestfailure.moc"
