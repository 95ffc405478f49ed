// Scheme handling and certificate checks: an https address speaks TLS on its own port, an
// https mentioned elsewhere in an http address does not, and an untrusted certificate is
// refused.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "RecordingServer.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"
#include "support/TempDir.h"

namespace tamsel::web {
namespace {

using test::RecordingServer;

HttpExchange Get(const std::string& url) {
    HttpExchange exchange;
    exchange.urlThenBody = url;
    exchange.methodThenCookies = "GET";
    exchange.followRedirects = std::string(kTrue);
    return exchange;
}

bool StartsWithTlsHandshake(const std::string& raw) {
    return raw.size() >= 2 && raw[0] == '\x16' && raw[1] == '\x03';
}

// The server speaks plain HTTP and cannot answer a TLS hello, so the request fails and urlThenBody
// comes back empty. The raw bytes it recorded show the client opened TLS on the port written in
// the address, not on the scheme's default port.
TEST(HttpsTest, HttpsAddressSpeaksTlsOnItsExplicitPort) {
    RecordingServer server;  // plain HTTP: it sees the TLS hello and cannot answer it
    CookieJar jar;
    HttpExchange exchange = Get("https://127.0.0.1:" + std::to_string(server.port()) + "/secure");

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "");
    // ASSERT rather than EXPECT: if no connection closed within five seconds, Connections()[0]
    // below would index an empty list.
    ASSERT_TRUE(server.WaitForClosedConnections(1, std::chrono::seconds(5)));
    EXPECT_TRUE(StartsWithTlsHandshake(server.Connections()[0]));
    EXPECT_TRUE(server.Requests().empty());
}

// The scheme is taken from the start of the address only. The https inside the query must not
// switch the request to TLS, and the query goes out unchanged, colon and slashes included.
TEST(HttpsTest, HttpsInTheQueryOfAnHttpAddressStaysPlain) {
    RecordingServer server;
    CookieJar jar;
    HttpExchange exchange = Get(server.Url("/go?next=https://127.0.0.1/"));

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /go?next=https://127.0.0.1/ HTTP/1.1");
}

// A proxy is set, but an https address goes straight to its target: the target sees the TLS hello
// and the proxy sees no connection at all.
TEST(HttpsTest, ProxyIsNotUsedForHttps) {
    RecordingServer target;
    RecordingServer proxy;
    CookieJar jar;
    HttpExchange exchange = Get("https://127.0.0.1:" + std::to_string(target.port()) + "/");
    exchange.proxy = proxy.HostAndPort();

    PerformRequest(exchange, jar);

    ASSERT_TRUE(target.WaitForClosedConnections(1, std::chrono::seconds(5)));
    EXPECT_TRUE(StartsWithTlsHandshake(target.Connections()[0]));
    EXPECT_TRUE(proxy.Connections().empty());
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
void WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    // Each OpenSSL object sits in a unique_ptr with its own free function, so an ASSERT that
    // returns early from this void helper still releases it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    ASSERT_TRUE(key && cert);
    // The value 2 means X.509 version 3, which the subjectAltName extension added below requires.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago to an hour ahead, so the dates hold while the test runs and only the
    // trust in the certificate is wrong.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself and the certificate is signed with its own key. It is
    // self-signed, so no authority the client trusts vouches for it.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // The address is put into subjectAltName as an IP entry as well as into CN, so a mismatched
    // name is not what makes the request fail.
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> altName(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"),
        &X509_EXTENSION_free);
    ASSERT_TRUE(altName);
    X509_add_ext(cert.get(), altName.get(), -1);
    ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

    FILE* certFile = std::fopen(certPath.c_str(), "wb");
    FILE* keyFile = std::fopen(keyPath.c_str(), "wb");
    ASSERT_TRUE(certFile && keyFile);
    PEM_write_X509(certFile, cert.get());
    PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(certFile);
    std::fclose(keyFile);
}

TEST(HttpsTest, UntrustedCertificateIsRefused) {
    test::TempDir dir;
    const std::string certPath = (dir / "cert.pem").string();
    const std::string keyPath = (dir / "key.pem").string();
    // ASSERT_NO_FATAL_FAILURE is needed because a failed ASSERT inside the helper only returns
    // from the helper; without it the test would go on with missing files.
    ASSERT_NO_FATAL_FAILURE(WriteSelfSignedCertificate(certPath, keyPath));
    httplib::SSLServer server(certPath.c_str(), keyPath.c_str());
    ASSERT_TRUE(server.is_valid());
    // Atomic because the handler runs on the server's thread while the test reads the count on its
    // own.
    std::atomic<int> answered = 0;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++answered;
        response.set_content("secret", "text/plain");
    });
    // The server is bound first so the port is known before listening starts on the other thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    // Waits up to ten seconds so the client does not connect before the server accepts.
    test::WaitUntil([&] { return server.is_running(); }, std::chrono::seconds(10));
    CookieJar jar;
    HttpExchange exchange = Get("https://127.0.0.1:" + std::to_string(port) + "/");

    PerformRequest(exchange, jar);
    // The server is stopped and its thread joined before the checks, so the thread does not
    // outlive the locals its lambdas capture by reference.
    server.stop();
    serving.join();

    // A refused certificate leaves both the body and the header text empty. A handler count of
    // zero shows no request reached the server.
    EXPECT_EQ(exchange.urlThenBody, "");
    EXPECT_EQ(exchange.cookiesThenHeaders, "");
    EXPECT_EQ(answered, 0);
}

}  // namespace
}  // namespace tamsel::web
