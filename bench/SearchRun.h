#pragma once
// The course search's figures, from outside (bench/outside/search_bench.py):
// the real program on a private X server, a 2,000-slide picture course with
// about 1 KB of words a slide in its slide-text file.
//   search_key_to_results_ms  a real key in the field until the results are
//                             painted and stay (median)
//   search_index_ms           the index made from the file, off the window's
//                             thread (the program's log line)
//   search_memory_mib         the main process's memory with the course's
//                             index, less the same course without the file
#include <QJsonObject>
#include <QString>
#include <functional>

namespace bench {

struct SearchRunInput {
    int slides = 2000;
    int rounds = 3; // program starts of each course
    QString buildDir;
    // Writes deployment settings for a server on 127.0.0.1:port into dir; returns the file.
    std::function<QString(const QString &dir, quint16 port, const QString &caFile)> writeDeployment;
};

// The figures as JSON (with "errors" when a sample is missing), and a table on standard error.
QJsonObject searchRun(const SearchRunInput &in, QString &error);

} // namespace bench
