#pragma once
// What every fuzz target shares: a property check that stops the run (libFuzzer
// keeps the input that broke it), and small helpers to turn the fuzzer's bytes
// into the program's inputs.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char *condition, const QString &detail, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, condition,
                 detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder for the files a target writes, made once per process; in memory when
// the machine has /dev/shm, since saving flushes to disk every time.
inline QString scratchFolder()
{
    static QTemporaryDir *dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto *d = QDir(shm).exists() ? new QTemporaryDir(shm + QStringLiteral("/qm-fuzz-XXXXXX")) : new QTemporaryDir;
        return d;
    }();
    return dir->path();
}

// Shows a text with its invisible characters, for failure messages.
inline QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() >= 0x80)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return u'"' + out + u'"';
}

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzz::fail(#condition, (detail), __FILE__, __LINE__);                                                    \
    } while (0)
