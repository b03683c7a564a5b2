/*
 * Writes a time-stamped text log, opening and closing the file for each entry. LogStart empties
 * the file and writes a lone stamp, the first line by which isLogFile later recognises a log;
 * LogEvent adds entries after it. Failures to open or write are thrown as EInOutError.
 */
#include "common/Log.h"

#include "common/Errors.h"
#include "common/MainThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

Logger::Logger(const QString &fileName) : fileName_(fileName) {}

QString Logger::filePath() const
{
    return QFileInfo(fileName_).absoluteFilePath();
}

QString Logger::timeStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
}

QByteArray Logger::formatLine(const QDateTime &when, const QString &action, const QString &detail)
{
    QString line = timeStamp(when) + QStringLiteral("  ");
    if (!action.isEmpty())
        line += action + u' ';
    line += detail;
    return line.toUtf8() + "\r\n";
}

// Only a stamp alone on the first line matches, as LogStart writes it; an entry from formatLine
// has two spaces after its stamp and does not. The optional \r is there because the cut is made at
// \n.
bool Logger::startsLikeLog(const QByteArray &text)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\r?$"));
    const QByteArray first = text.left(text.indexOf('\n'));
    return stamp.match(QString::fromLatin1(first)).hasMatch();
}

bool Logger::isLogFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && startsLikeLog(f.readLine(64));
}

void Logger::append(const QByteArray &bytes, bool truncate)
{
    QFile f(fileName_);
    const QIODevice::OpenMode mode = truncate ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                              : (QIODevice::WriteOnly | QIODevice::Append);
    if (!f.open(mode))
        throw EInOutError(QStringLiteral("Impossible d'écrire le journal %1 : %2").arg(filePath(), f.errorString()));
    // QFile buffers, so a full disk may show only at the flush; it is checked before closing.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EInOutError(QStringLiteral("Impossible d'écrire le journal %1 : %2").arg(filePath(), f.errorString()));
    f.close();
}

void Logger::LogStart()
{
    append(timeStamp(QDateTime::currentDateTime()).toUtf8() + "\r\n", true);
}

void Logger::LogEvent(const QString &action, const QString &detail)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The call is repeated on the application's thread with copies of both texts, and its
        // stamp is taken there. The logger must still exist when it runs.
        postToMainThread(app, [this, action, detail] { LogEvent(action, detail); });
        return;
    }
    // Called before the write, so the action is passed on even if append throws.
    if (statusSink_)
        statusSink_(action);
    append(formatLine(QDateTime::currentDateTime(), action, detail), false);
}
