/*
 * Makes a fresh certificate authority and a server certificate signed by it, then writes them and
 * the server's key as three PEM files. The authority has to be finished first, because the server
 * certificate takes its issuer name, its key identifier and its signature from it. A failure at
 * any step gives empty paths, though files written before it stay in the folder. The authority's
 * own key is never written.
 */
#include "support/TlsFiles.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace vantrel::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Holds null when OpenSSL fails, which the caller has to test.
Key MakeKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// Turns the text form of an extension into an object and appends it (-1 means at the end).
// X509_add_ext stores a copy, so the object is freed here whether or not that worked.
bool AddExtension(X509* certificate, X509* issuer, int id, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // "hash" reads the subject's key and "keyid" the issuer's extension through this context.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey` (itself when no
// issuer is given).
Certificate MakeCertificate(EVP_PKEY* subjectKey, const char* commonName, long serial, X509* issuer,
                            EVP_PKEY* issuerKey, bool authority) {
    Certificate certificate(X509_new(), &X509_free);
    X509* c = certificate.get();
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Starting an hour back keeps the certificate valid for a clock running slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 7L * 24 * 3600);
    X509_set_pubkey(c, subjectKey);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Copies the name, so the subject must be filled in by now.
    X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : c;
    const bool extended =
        authority
            ? AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                  AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                  AddExtension(c, signer, NID_subject_key_identifier, "hash")
            : AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE") &&
                  AddExtension(c, signer, NID_ext_key_usage, "serverAuth") &&
                  AddExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                  AddExtension(c, signer, NID_authority_key_identifier, "keyid");
    // Signed last, since the signature covers every field and extension above.
    if (!extended || X509_sign(c, issuerKey, EVP_sha256()) == 0) certificate.reset();
    return certificate;
}

// Writes the certificate if there is one, otherwise the key, unencrypted.
bool WritePem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = certificate != nullptr ? PEM_write_X509(file, certificate) == 1
                                                : PEM_write_PrivateKey(file, key, nullptr, nullptr,
                                                                       0, nullptr, nullptr) == 1;
    // Closes even after a failed write, and counts a failed flush as failure.
    return std::fclose(file) == 0 && written;
}

}  // namespace

TlsFiles MakeTlsFiles(const std::filesystem::path& folder) {
    const Key caKey = MakeKey();
    const Key serverKey = MakeKey();
    if (!caKey || !serverKey) return {};
    const Certificate ca =
        MakeCertificate(caKey.get(), "Vantrel test authority", 1, nullptr, caKey.get(), true);
    if (!ca) return {};
    const Certificate server =
        MakeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);
    if (!server) return {};
    TlsFiles files{.caCertificate = (folder / "ca.pem").string(),
                   .serverCertificate = (folder / "server.pem").string(),
                   .serverKey = (folder / "server-key.pem").string()};
    if (!WritePem(files.caCertificate, ca.get(), nullptr) ||
        !WritePem(files.serverCertificate, server.get(), nullptr) ||
        !WritePem(files.serverKey, nullptr, serverKey.get())) {
        return {};
    }
    return files;
}

}  // namespace vantrel::test
