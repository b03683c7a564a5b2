// The stored proxy password:
//   - any password protected reads back exactly (a leading U+FEFF included);
//   - any stored text, however made, is read without crashing, and only a
//     value this key protected opens; a plain value comes back as it is.
#include "FuzzCheck.h"

#include "settings/SecretProtection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const SecretProtection protection(fuzz::scratchFolder() + QStringLiteral("/secret.key"));
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    const SecretResult stored = protection.unprotect(text);
    if (!SecretProtection::isProtected(text))
        FUZZ_CHECK(stored.status == SecretStatus::NotProtected && stored.text == text, fuzz::shown(text));
    else if (!stored.ok())
        FUZZ_CHECK(stored.text.isEmpty() && !stored.detail.isEmpty(), fuzz::shown(text));

    const SecretResult sealed = protection.protect(text);
    FUZZ_CHECK(sealed.ok() && SecretProtection::isProtected(sealed.text), sealed.detail);
    const SecretResult opened = protection.unprotect(sealed.text);
    FUZZ_CHECK(opened.ok() && opened.text == text, fuzz::shown(text) + QStringLiteral(" -> ") + fuzz::shown(opened.text));
    return 0;
}
