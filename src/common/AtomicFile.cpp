/*
 * Saves a file by writing a temporary one and renaming it over the target. writeFileAtomically
 * creates, writes, flushes, closes and renames in that order, then syncs the folder. The first
 * failing step is kept with its error code, the steps after it are skipped except the close, and
 * the temporary file is removed. The folder sync does not affect the result.
 */
#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

QString errnoText(const char *step, int err)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(err)));
}

// write may take fewer bytes than asked, so the loop goes on from the first unwritten byte; a call
// interrupted by a signal is repeated. err is set only on failure.
bool writeAll(int fd, const char *data, qsizetype size, int &err)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes the rename itself durable; failure here does not undo the new content.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error, const RenameStep &renameStep)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // Hidden, unique per writer: two programs saving at once never share a temporary file.
    QByteArray tmp = QFile::encodeName(QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName()))
                     + ".tmp-XXXXXX";

    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    // Fills in the six X inside tmp itself, so the later rename and unlink use the real name.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText("create temporary file", errno));

    int err = 0;
    const char *step = nullptr;
    // Saves errno at once, because the later close or unlink can overwrite it.
    auto failed = [&](const char *what) {
        step = what;
        err = errno;
    };
    if (!writeAll(fd, bytes.constData(), bytes.size(), err))
        step = "write temporary file";
    else if (::fsync(fd) != 0)
        failed("flush temporary file");
    // close is tested first so that the descriptor is released even after an earlier failure,
    // whose step and error are then kept.
    if (::close(fd) != 0 && !step)
        failed("close temporary file");
    if (!step) {
        const int rc = renameStep ? renameStep(tmp.constData(), target.constData())
                                  : ::rename(tmp.constData(), target.constData());
        if (rc != 0)
            failed("replace file");
    }
    if (step) {
        ::unlink(tmp.constData());
        return fail(errnoText(step, err));
    }
    syncFolder(folder);
    return true;
}

} // namespace qm
