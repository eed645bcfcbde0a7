// The end-to-end suite's driver over the session bus: the installed program
// on a private bus of the test, the channel through QtDBus, the windows as
// the objects window.<class> on the bus, the host double as window.TCoreForm.
#include <QByteArray>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include "BusProgram.h"
#include "HostDouble.h"
#include "ProgramDriver.h"

namespace driftsort::test {

namespace {

// Turns the suite's station, driver, host and tool interfaces into D-Bus calls and child
// processes. BusStation owns one bus and one installation; a program driver keeps a reference to
// the installation, so it must be destroyed before the station. Text changes between std::string
// and QString at this boundary, and replies to channel calls are folded into an Answer. Advise
// updates and the ends of processes are noticed through the Qt event loop, so a test has to wait
// with WaitFor or Pump to see them.
QString Q(const std::string& s) { return QString::fromStdString(s); }

Answer AnswerOf(const QDBusMessage& reply)
{
    // Only a ReplyMessage counts as ok. An error leaves text empty and fills error with "name:
    // message".
    Answer a;
    a.ok = reply.type() == QDBusMessage::ReplyMessage;
    // Kept apart from other errors, so that a test can tell the server's refusal from, say, a call
    // that timed out; ok is false for both.
    a.notProcessed = reply.errorName() == "dde.Error.NotProcessed";
    // A reply without arguments is still a success, with empty text.
    if (a.ok && !reply.arguments().isEmpty()) a.text = reply.arguments().value(0).toString().toStdString();
    if (!a.ok) a.error = (reply.errorName() + ": " + reply.errorMessage()).toStdString();
    return a;
}

class AdviseRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> updates;
public Q_SLOTS:
    // The name and the parameter types must match the SLOT text in StartAdvise, which Qt looks up
    // as a string at run time.
    void Advise(const QString& topic, const QString& item, const QString& data)
    {
        // Data is kept as it came, line breaks included: topic "ff", item "shua" and data "0\r\n"
        // give "ff/shua=0\r\n".
        updates.push_back((topic + "/" + item + "=" + data).toStdString());
    }
};

class BusProgramDriver final : public ProgramDriver {
public:
    BusProgramDriver(Installation& inst, PrivateBus& bus, const std::string& name)
        : inst_(inst), program_(inst, bus, name)
    {
    }

    bool Start() override { return program_.Start(); }
    bool Launch() override
    {
        // Waits only until the process exists, which says nothing about whether the program has
        // reached the bus yet.
        program_.Process().start();
        return program_.Process().waitForStarted(5000);
    }
    bool Running() override { return program_.Running(); }
    bool WaitForExit(std::chrono::milliseconds limit) override { return program_.WaitForExit(limit); }
    int ExitCode() override
    {
        // After a crash Qt's exit code has no meaning, so -1 stands for it. Ask only once
        // WaitForExit has returned true.
        return program_.Process().exitStatus() == QProcess::NormalExit ? program_.Process().exitCode() : -1;
    }
    std::optional<std::string> ErrorOutput() override { return program_.Output().toStdString(); }

    Answer Poke(const std::string& item, const std::string& text, const std::string& topic,
                const std::string& format) override
    {
        return AnswerOf(program_.Poke(Q(item), Q(text), Q(topic), Q(format)));
    }
    Answer Request(const std::string& item, const std::string& topic, const std::string& format) override
    {
        return AnswerOf(program_.Request(Q(item), Q(topic), Q(format)));
    }
    Answer Execute(const std::string& topic, const std::string& command) override
    {
        return AnswerOf(program_.Call(program_.BusName(), "/dde", "dde.Server", "Execute", {Q(topic), Q(command)}));
    }
    Answer StartAdvise(const std::string& item, const std::string& format) override
    {
        // Connected before the link is asked for, so that an update sent at once is not missed.
        // The signal carries its item, so one connection serves all links; a failed attempt is
        // repeated at the next call.
        if (!connected_)
            connected_ = program_.Client().connect(program_.BusName(), "/dde", "dde.Server", "Advise", &recorder_,
                                                   SLOT(Advise(QString, QString, QString)));
        return AnswerOf(program_.Call(program_.BusName(), "/dde", "dde.Server", "StartAdvise",
                                      {QString("ff"), Q(item), Q(format)}));
    }
    Answer StopAdvise(const std::string& item) override
    {
        // Ends the link for this item only. The signal connection and the recorded updates stay,
        // so a later StartAdvise adds to the same list.
        return AnswerOf(
            program_.Call(program_.BusName(), "/dde", "dde.Server", "StopAdvise", {QString("ff"), Q(item)}));
    }
    std::vector<std::string> Updates() override { return recorder_.updates; }

    bool WindowVisible(const std::string& windowClass) override
    {
        return program_.WindowProperty(Q(windowClass), "Visible").toBool();
    }
    std::string WindowText(const std::string& windowClass) override
    {
        return program_.WindowProperty(Q(windowClass), "Text").toString().toStdString();
    }
    // The bus connection that owns the window's name.
    std::string WindowIdentity(const std::string& windowClass) override
    {
        // The bus answers with a unique name such as ":1.5". Two windows with the same answer
        // belong to one connection, and a restarted program gets a new one.
        const auto owner = program_.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetNameOwner", {Q("window." + windowClass)});
        return owner.arguments().value(0).toString().toStdString();
    }
    // The first instance is called on the bus, and logs it.
    std::optional<std::size_t> TimesBroughtForward() override
    {
        // Counts over the whole log of the installation, not since the last call, so a test that
        // wants the change must compare two counts.
        const std::string log = inst_.Log();
        std::size_t n = 0;
        for (auto p = log.find("brought this instance forward"); p != std::string::npos;
             p = log.find("brought this instance forward", p + 1))
            ++n;
        return n;
    }
    bool CopyData(const std::string& windowClass, std::uint64_t dwData, const std::string& bytes) override
    {
        // The types decide the D-Bus signature: an unsigned 64-bit number and a byte array. The
        // size is passed explicitly so that zero bytes inside the block survive.
        const auto reply = program_.Call(Q("window." + windowClass), Q("/" + windowClass), "win.Window", "CopyData",
                                         {QVariant::fromValue(qulonglong(dwData)),
                                          QVariant::fromValue(QByteArray(bytes.data(), qsizetype(bytes.size())))});
        // True means that the call was answered without an error; whatever value the window
        // returned is not looked at.
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    Installation& inst_;
    Program program_;
    AdviseRecorder recorder_;
    bool connected_ = false;
};

class BusHost final : public HostWindow {
public:
    explicit BusHost(PrivateBus& bus) : double_(bus.Connect("host")) {}
    std::vector<HostMessage> Messages() override
    {
        std::vector<HostMessage> out;
        // Converted afresh at each call, so a list that a test already holds does not grow with
        // later messages.
        for (const auto& m : double_.Messages())
            out.push_back({m.msg, m.wparam, m.lparam, m.titleWhenSent.toStdString(), m.atMs});
        return out;
    }
    std::vector<std::string> Titles() override
    {
        std::vector<std::string> out;
        for (const auto& t : double_.Titles())
            out.push_back(t.toStdString());
        return out;
    }
    void RefuseTitles() override { double_.RefuseTitles(); }
    std::int64_t NowMs() override { return double_.SinceStartMs(); }

private:
    HostDouble double_;
};

class BusTool final : public RunningTool {
public:
    BusTool(const Installation& inst, const PrivateBus& bus, const std::string& name, const QStringList& args)
    {
        // Must come before start, since a child process gets its environment when it is started.
        process_.setProcessEnvironment(bus.Environment());
        process_.start(QString::fromStdString(inst.File(name).string()), args);
        process_.waitForStarted(5000);
    }
    ~BusTool() override
    {
        // Ends a tool that is still running, so that one that hangs does not outlive its test.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Finished() override { return process_.state() == QProcess::NotRunning; }
    std::string Output() override
    {
        // Reading drains the process's buffer, so the pieces are gathered in out_ and each call
        // returns all standard output so far.
        out_ += process_.readAllStandardOutput().toStdString();
        return out_;
    }
    int ExitCode() override { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }

private:
    QProcess process_;
    std::string out_;
};

QStringList Arguments(const std::vector<std::string>& args)
{
    QStringList out;
    for (const auto& a : args)
        out << Q(a);
    return out;
}

class BusStation final : public Station {
public:
    Installation& Inst() override { return inst_; }
    std::unique_ptr<ProgramDriver> Program(const std::string& name) override
    {
        return std::make_unique<BusProgramDriver>(inst_, bus_, name);
    }
    std::unique_ptr<HostWindow> Host() override { return std::make_unique<BusHost>(bus_); }
    ToolRun Tool(const std::string& name, const std::vector<std::string>& args,
                 std::chrono::milliseconds limit) override
    {
        BusTool tool(inst_, bus_, name, Arguments(args));
        // The test's own objects (a host double) are served meanwhile.
        if (!WaitFor([&] { return tool.Finished(); }, limit)) return {-1, "the tool did not end: " + tool.Output()};
        return {tool.ExitCode(), tool.Output()};
    }
    std::unique_ptr<RunningTool> StartTool(const std::string& name, const std::vector<std::string>& args) override
    {
        return std::make_unique<BusTool>(inst_, bus_, name, Arguments(args));
    }
    // Counts bytes, not characters: "试验" is 6.
    std::size_t SentBytes(const std::string& text) override { return text.size(); }  // UTF-8 on the bus
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) override
    {
        // Without the qualifier the name would find this member, which would call itself without
        // end.
        return test::WaitFor(done, limit);
    }
    void Pump(std::chrono::milliseconds time) override { test::Pump(time); }

private:
    PrivateBus bus_;
    Installation inst_;
};

}  // namespace

// The one name here visible to other sources. Each call makes a station with its own bus and
// installation.
std::unique_ptr<Station> MakeStation() { return std::make_unique<BusStation>(); }

}  // namespace driftsort::test

#include "BusStation.moc"
