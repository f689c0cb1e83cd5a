/*
 * Turns a password into a salted Argon2id string and checks a typed password against such a
 * string. Hashing and checking pass the text through the same upper-casing and UTF-8 conversion,
 * so a change to either step would stop hashes already stored from matching. A process-wide atomic
 * flag picks the work factors of new hashes. Checking takes them from the stored string itself, so
 * hashes made at either cost verify whatever the flag says.
 */
#include "appcore/security/PasswordHash.h"

#include "appcore/common/TextConversion.h"

#include <QString>

#include <sodium.h>

#include <atomic>
#include <new>
#include <string>

namespace APPCORE {

namespace {

std::atomic<bool> g_minimalCost{false};

void initialiseSodium() {
    // sodium_init is safe to call from several threads; once is enough.
    static const int result = sodium_init();
    if (result < 0)
        throw std::bad_alloc();
}

} // namespace

std::wstring PasswordHash::upperCased(std::wstring_view password) {
    // Qt's case mapping covers every alphabet the program is offered in, not only Latin letters.
    return QString::fromWCharArray(password.data(), qsizetype(password.size())).toUpper().toStdWString();
}

std::wstring PasswordHash::hash(std::wstring_view password) {
    initialiseSodium();
    const std::string text = toUtf8(upperCased(password));
    const bool minimal = g_minimalCost.load();
    const unsigned long long operations =
        minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::size_t memory = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char stored[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(stored, text.data(), text.size(), operations, memory, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::bad_alloc();
    return fromUtf8(stored);
}

bool PasswordHash::isHash(std::wstring_view stored) {
    return stored.starts_with(L"" crypto_pwhash_argon2id_STRPREFIX);
}

bool PasswordHash::verify(std::wstring_view stored, std::wstring_view password) {
    if (!isHash(stored))
        return false;
    initialiseSodium();
    const std::string hashText = toUtf8(stored);
    // crypto_pwhash_STRBYTES counts the terminating zero, so text of that length or longer cannot
    // have come from hash().
    if (hashText.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::string text = toUtf8(upperCased(password));
    return crypto_pwhash_str_verify(hashText.c_str(), text.data(), text.size()) == 0;
}

void PasswordHash::useMinimalCostForTests(bool minimal) {
    g_minimalCost = minimal;
}

} // namespace APPCORE
