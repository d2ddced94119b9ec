// The Authenticode signature of a Windows program read with OpenSSL's
// libcrypto: the PKCS#7 signed data in the program's certificate table, its
// signer's signature over the signed content, and the image digest that the
// content names, computed again over the program's bytes.
#include "ffspack/publisher.h"

#include <algorithm>
#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace ffspack
{

namespace
{

// Places in the PE headers: the optional header behind the signature and
// the file header, its checksum, and the data directories of a 32-bit and
// a 64-bit image; the certificate table is directory 4.
enum {
    PE_OFFSET_POSITION = 0x3C,
    OPTIONAL_HEADER = 24,
    CHECKSUM = 64,
    DIRECTORIES_PE32 = 96,
    DIRECTORIES_PE32_PLUS = 112,
    DIRECTORY_SIZE = 8,
    CERTIFICATE_DIRECTORY = 4,
    MAGIC_PE32 = 0x10B,
    MAGIC_PE32_PLUS = 0x20B,
    WIN_CERTIFICATE_HEADER = 8,
    WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2
};

uint32_t Read32(const Bytes &file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

uint16_t Read16(const Bytes &file, size_t at)
{
    return uint16_t(file[at] | file[at + 1] << 8);
}

// Where the program keeps its checksum, its certificate table's directory
// entry and the table itself.
struct SignatureLayout {
    size_t checksum = 0, directory = 0, table = 0, tableSize = 0;
};

bool FindSignature(const Bytes &file, SignatureLayout &layout, std::string &problem)
{
    size_t optional = size_t(Read32(file, PE_OFFSET_POSITION)) + OPTIONAL_HEADER;
    if (optional + 2 > file.size()) {
        problem = "no optional header";
        return false;
    }
    uint16_t magic = Read16(file, optional);
    if (magic != MAGIC_PE32 && magic != MAGIC_PE32_PLUS) {
        problem = "an optional header of unknown kind";
        return false;
    }
    layout.checksum = optional + CHECKSUM;
    layout.directory = optional + (magic == MAGIC_PE32 ? DIRECTORIES_PE32 : DIRECTORIES_PE32_PLUS) +
                       CERTIFICATE_DIRECTORY * DIRECTORY_SIZE;
    if (layout.directory + DIRECTORY_SIZE > file.size()) {
        problem = "headers cut short";
        return false;
    }
    layout.table = Read32(file, layout.directory);
    layout.tableSize = Read32(file, layout.directory + 4);
    if (layout.tableSize == 0) {
        problem = "is not signed (no certificate table)";
        return false;
    }
    if (layout.table < layout.directory + DIRECTORY_SIZE || layout.tableSize < WIN_CERTIFICATE_HEADER ||
        layout.table + layout.tableSize > file.size()) {
        problem = "a certificate table outside the file";
        return false;
    }
    uint32_t length = Read32(file, layout.table);
    if (length < WIN_CERTIFICATE_HEADER || length > layout.tableSize ||
        Read16(file, layout.table + 6) != WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
        problem = "a certificate table without a PKCS#7 signature";
        return false;
    }
    return true;
}

// The image digest as Authenticode computes it: every byte before the
// certificate table but the checksum and the table's directory entry.
bool ImageDigest(const Bytes &file, const SignatureLayout &layout, const EVP_MD *md, Bytes &digest)
{
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const size_t ranges[][2] = {{0, layout.checksum},
                                {layout.checksum + 4, layout.directory},
                                {layout.directory + DIRECTORY_SIZE, layout.table}};
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
        return false;
    for (const auto &range : ranges)
        if (EVP_DigestUpdate(context.get(), file.data() + range[0], range[1] - range[0]) != 1)
            return false;
    unsigned int size = 0;
    digest.resize(EVP_MAX_MD_SIZE);
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return false;
    digest.resize(size);
    return true;
}

// The signed content's own bytes (the SpcIndirectDataContent without its
// tag and length, which is what the signature's digest covers).
bool SignedContent(PKCS7 *p7, const unsigned char **body, long *length)
{
    PKCS7 *contents = p7->d.sign->contents;
    ASN1_TYPE *content = contents ? contents->d.other : nullptr;
    if (!content || content->type != V_ASN1_SEQUENCE)
        return false;
    const unsigned char *at = content->value.sequence->data;
    int tag = 0, cls = 0;
    if (ASN1_get_object(&at, length, &tag, &cls, content->value.sequence->length) & 0x80)
        return false;
    *body = at;
    return true;
}

bool SignatureHolds(PKCS7 *p7, PKCS7_SIGNER_INFO *info, X509 *signer, const unsigned char *body, long length)
{
    const EVP_MD *md = EVP_get_digestbyobj(info->digest_alg->algorithm);
    if (!md)
        return false;
    BIO *digest = BIO_new(BIO_f_md());
    BIO *sink = BIO_new(BIO_s_null());
    if (!digest || !sink) {
        BIO_free(digest);
        BIO_free(sink);
        return false;
    }
    BIO_set_md(digest, md);
    BIO *chain = BIO_push(digest, sink);
    bool holds = BIO_write(chain, body, int(length)) == int(length) &&
                 PKCS7_signatureVerify(chain, p7, info, signer) == 1;
    BIO_free_all(chain);
    return holds;
}

// The image digest that the content names, compared with the program's.
bool ImageMatches(const Bytes &file, const SignatureLayout &layout, const unsigned char *body, long length)
{
    const unsigned char *at = body;
    long attributeLength = 0;
    int tag = 0, cls = 0;
    if (ASN1_get_object(&at, &attributeLength, &tag, &cls, length) & 0x80)
        return false;
    at += attributeLength; // the SpcAttributeTypeAndOptionalValue before the DigestInfo
    if (at > body + length)
        return false;
    std::unique_ptr<X509_SIG, void (*)(X509_SIG *)> digestInfo(d2i_X509_SIG(nullptr, &at, body + length - at),
                                                               X509_SIG_free);
    if (!digestInfo)
        return false;
    const X509_ALGOR *algorithm = nullptr;
    const ASN1_OCTET_STRING *named = nullptr;
    X509_SIG_get0(digestInfo.get(), &algorithm, &named);
    const EVP_MD *md = EVP_get_digestbyobj(algorithm->algorithm);
    Bytes computed;
    return md && ImageDigest(file, layout, md, computed) &&
           computed.size() == size_t(ASN1_STRING_length(named)) &&
           std::equal(computed.begin(), computed.end(), ASN1_STRING_get0_data(named));
}

} // namespace

bool CanReadSignatures()
{
    return true;
}

bool ReadSigner(const Bytes &program, Bytes &certificate, std::string &problem)
{
    SignatureLayout layout;
    if (!IsPeProgram(program, problem)) {
        problem = "is not a Windows program (" + problem + ")";
        return false;
    }
    if (!FindSignature(program, layout, problem))
        return false;
    const unsigned char *at = program.data() + layout.table + WIN_CERTIFICATE_HEADER;
    long length = long(Read32(program, layout.table)) - WIN_CERTIFICATE_HEADER;
    std::unique_ptr<PKCS7, void (*)(PKCS7 *)> p7(d2i_PKCS7(nullptr, &at, length), PKCS7_free);
    if (!p7 || !PKCS7_type_is_signed(p7.get())) {
        problem = "a signature that is no PKCS#7 signed data";
        return false;
    }
    STACK_OF(PKCS7_SIGNER_INFO) *infos = PKCS7_get_signer_info(p7.get());
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> signers(
        PKCS7_get0_signers(p7.get(), nullptr, 0), [](STACK_OF(X509) * s) { sk_X509_free(s); });
    if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) != 1 || !signers || sk_X509_num(signers.get()) != 1) {
        problem = "a signature without exactly one signer and its certificate";
        return false;
    }
    X509 *signer = sk_X509_value(signers.get(), 0);
    const unsigned char *body = nullptr;
    long bodyLength = 0;
    if (!SignedContent(p7.get(), &body, &bodyLength) ||
        !SignatureHolds(p7.get(), sk_PKCS7_SIGNER_INFO_value(infos, 0), signer, body, bodyLength)) {
        problem = "a signature that does not hold (its signer did not sign this content)";
        return false;
    }
    if (!ImageMatches(program, layout, body, bodyLength)) {
        problem = "a signature over other bytes (the program was changed after signing)";
        return false;
    }
    int size = i2d_X509(signer, nullptr);
    certificate.resize(size > 0 ? size_t(size) : 0);
    unsigned char *out = certificate.data();
    if (size <= 0 || i2d_X509(signer, &out) != size) {
        problem = "a signer certificate that cannot be encoded";
        return false;
    }
    return true;
}

} // namespace ffspack
