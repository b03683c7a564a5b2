// The deployment settings file (quillmere.conf), read as the program reads it
// at start:
//   - every server value kept is empty or 32 hexadecimal digits, and one that
//     is neither is reported, never used;
//   - every time lies within its bounds, and the key opens the cipher or is empty.
#include "FuzzCheck.h"

#include "common/DeploymentSettings.h"
#include "common/IniFile.h"
#include "course/Twofish.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/quillmere.conf");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    const DeploymentSettings s = DeploymentSettings::load(path);
    const IniFile ini = IniFile::fromText(bytes);
    int expectedProblems = 0;
    for (const char *key : {"User", "Password", "Host", "Domain", "Key"}) {
        const QString stored = ini.readString(QStringLiteral("Server"), QLatin1String(key), QString());
        if (!stored.isEmpty() && !isCipherHex(stored))
            ++expectedProblems;
    }
    for (const QString *v : {&s.User, &s.Password, &s.Host, &s.Domain, &s.Key})
        FUZZ_CHECK(v->isEmpty() || isCipherHex(*v), fuzz::shown(*v));
    FUZZ_CHECK(s.problems.size() >= expectedProblems, s.problems.join(u'\n'));
    for (const QString &p : s.problems)
        FUZZ_CHECK(!p.isEmpty(), QString());
    FUZZ_CHECK(s.CourseLoadDelayMs >= 0 && s.CourseLoadDelayMs <= 3600000, QString::number(s.CourseLoadDelayMs));
    FUZZ_CHECK(s.HttpConnectTimeoutS >= 1 && s.HttpConnectTimeoutS <= 3600, QString::number(s.HttpConnectTimeoutS));
    FUZZ_CHECK(s.HttpTimeoutS >= 1 && s.HttpTimeoutS <= 86400, QString::number(s.HttpTimeoutS));
    FUZZ_CHECK(!s.DevBase.isEmpty(), QString());
    FUZZ_CHECK(s.Key.isEmpty() == qm::keyFromHex(s.Key).isEmpty(), fuzz::shown(s.Key));
    // What the program deciphers from them is at most one block, without zero bytes.
    for (const QString *v : {&s.User, &s.Password, &s.Host, &s.Domain}) {
        const QString clear = qm::DecipherSetting(*v, qm::keyFromHex(s.Key));
        FUZZ_CHECK(clear.size() <= 16 && !clear.contains(QChar(0)), fuzz::shown(clear));
    }
    return 0;
}
