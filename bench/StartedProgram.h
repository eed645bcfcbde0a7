#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace driftsort::bench {

// Throws unless the benchmark has a session bus without another DriftSort on it.
void CheckPrivateBus();

// A program the benchmark starts that serves the channel on the session bus
// (the installed DriftSort, the bare program), ended by its id when this goes.
class StartedProgram {
public:
    // service: the bus name after "dde."; errors: where its error output
    // goes; wrapper: a program that runs it (strace and its options), or none.
    StartedProgram(const std::filesystem::path& exe, QStringList arguments, QString service,
                   const std::filesystem::path& errors, QStringList wrapper = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Exec to the first answered Request, in ms.
    double StartAndWait();
    bool Ask();
    double RssMiB() const;  // of the program itself: without a wrapper only
    // SIGTERM to the program, which ends it as its exit entry does; a
    // wrapper ends with it.
    void Stop();

private:
    void Terminate();

    QProcess process_;
    qint64 programPid_ = 0;  // the program's own, known once it answers
    QString service_;
    std::string errors_;
};

}  // namespace driftsort::bench
