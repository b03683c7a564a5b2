#pragma once
// The learner-facing log, log.txt in the working folder, and the status line.
//
// Line format: "dd.mm.yyyy, hh:nn:ss", two spaces, the action and one space
// when the action is not empty, then the detail. UTF-8 without byte-order
// mark, CRLF line ends. The file is opened, written and closed on every call.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

// The log's name, in the working folder.
inline const QString LogFileName = QStringLiteral("log.txt");

class Logger {
public:
    explicit Logger(const QString &fileName = LogFileName);

    // Receives the action of every LogEvent: the status line.
    void setStatusSink(std::function<void(const QString &)> sink) { statusSink_ = std::move(sink); }

    // Starts the file afresh with a bare time stamp. Raises EInOutError when it cannot.
    void LogStart();
    // Shows the action in the status line, then appends one line. Raises EInOutError
    // when the file cannot be written. From another thread the call is handed over
    // to the main thread.
    void LogEvent(const QString &action, const QString &detail);

    // The absolute path of the file this logger writes.
    QString filePath() const;

    static QString timeStamp(const QDateTime &when);
    static QByteArray formatLine(const QDateTime &when, const QString &action, const QString &detail);

    // Whether text begins as LogStart begins a log: a bare time stamp on its first line.
    static bool startsLikeLog(const QByteArray &text);
    // Whether the file at path is a log of this program's (its first line read only).
    static bool isLogFile(const QString &path);

private:
    void append(const QByteArray &bytes, bool truncate);

    QString fileName_;
    std::function<void(const QString &)> statusSink_;
};
