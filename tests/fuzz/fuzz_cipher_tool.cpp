// The deployer's cipher tool, on the values it reads from standard input:
//   - every value it enciphers deciphers to exactly that value; the others are
//     refused with a reason;
//   - any 32 hexadecimal digits decipher to at most one block of text, without
//     zero characters.
#include "FuzzCheck.h"

#include "CipherInput.h"
#include "common/DeploymentSettings.h"
#include "course/Twofish.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray key = qm::keyFromHex(QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    const QStringList values = qmtool::cipherInputLines(fuzz::bytes(data, size));
    for (const QString &value : values) {
        QString why;
        const QString hex = qm::EncipherSetting(value, key, &why);
        if (hex.isEmpty()) {
            FUZZ_CHECK(!why.isEmpty(), fuzz::shown(value));
        } else {
            FUZZ_CHECK(why.isEmpty() && isCipherHex(hex) && hex == hex.toUpper(), fuzz::shown(value));
            const QString back = qm::DecipherSetting(hex, key);
            FUZZ_CHECK(back == value, fuzz::shown(value) + QStringLiteral(" -> ") + fuzz::shown(back));
        }
        const QString trimmed = value.trimmed();
        if (isCipherHex(trimmed)) {
            const QString clear = qm::DecipherSetting(trimmed, key);
            FUZZ_CHECK(clear.size() <= 16 && !clear.contains(QChar(0)), fuzz::shown(clear));
        }
    }
    return 0;
}
