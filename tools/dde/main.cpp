// A command-line client of the conversation channel, for people and scripts.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "shell/ProgramNames.h"

namespace {

void Usage()
{
    // The help goes to standard error, so a script that captures an item's lines from standard
    // output does not get it mixed in.
    std::cerr << "usage: driftsort-dde [--service NAME] [--topic TOPIC] [--format FORMAT] COMMAND\n"
                 "  poke ITEM DATA        set an item (shua, ddd, sss)\n"
                 "  poke ITEM --file FILE set an item to a file's text (- reads standard input)\n"
                 "  request ITEM          print an item's lines\n"
                 "  execute COMMAND       send an execute to the topic\n"
                 "  advise ITEM [--count N] [--timeout SECONDS]\n"
                 "                        print each update of an item until N updates or the time-out\n"
                 "service defaults to DriftSort, topic to ff, format to CF_TEXT\n";
}

// A value too long for a command line comes from a file or standard input.
std::optional<std::string> ReadData(const std::string& file)
{
    // Stays unopened for "-", where the reference below picks std::cin instead.
    std::ifstream in;
    if (file != "-") {
        in.open(file, std::ios::binary);
        if (!in) return std::nullopt;
    }
    std::istream& from = file == "-" ? std::cin : in;
    std::ostringstream text;
    // An empty file inserts nothing, which sets failbit on text but not on from, so the result is
    // an empty string and not nullopt.
    text << from.rdbuf();
    if (from.bad()) return std::nullopt;
    return text.str();
}

// Prints the updates of one item and ends the event loop after the wanted number of them. A count
// of zero or less sets no limit.
class AdvisePrinter : public QObject {
    Q_OBJECT
public:
    AdvisePrinter(QString item, int count) : item_(std::move(item)), left_(count) {}
public Q_SLOTS:
    void Update(const QString&, const QString& item, const QString& data)
    {
        // The signal is subscribed to without an item filter, so updates of other items arrive
        // here too and are dropped. The comparison is case-sensitive.
        if (item != item_) return;
        std::cout << data.toStdString();
        // Flushed at once so that a reader on a pipe sees the update now and not when the buffer
        // fills.
        std::cout.flush();
        // With a count of 2 the first update leaves 1 and the second reaches 0 and quits. A start
        // value of -1 fails the first test and is never decremented.
        if (left_ > 0 && --left_ == 0) QCoreApplication::quit();
    }

private:
    QString item_;
    int left_;
};

// Returns the exit code, so callers can print and return in one step: 1 is a failed operation, 2 a
// wrong command line.
int Fail(const QDBusMessage& reply)
{
    std::cerr << "driftsort-dde: " << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString()
              << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString service = "DriftSort", topic = "ff", format = "CF_TEXT";
    int count = -1;
    double timeout = -1;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the word after an option and moves i on to it, so the loop does not read it again:
        // for "--topic ff request shua" it returns args[1] and the loop resumes at index 2. An
        // option at the very end has no value and ends the program.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                Usage();
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--service")
            service = value();
        else if (a == "--topic")
            topic = value();
        else if (a == "--format")
            format = value();
        else if (a == "--count")
            count = value().toInt();
        else if (a == "--timeout")
            timeout = value().toDouble();
        else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else
            rest << a;
    }
    if (rest.isEmpty()) {
        Usage();
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "driftsort-dde: no session bus: " << bus.lastError().message().toStdString() << "\n";
        return 1;
    }
    const QString busName = "dde." + QString::fromStdString(driftsort::BusNameElement(service.toStdString()));
    // Blocks for at most 10 seconds. A time-out comes back as an error message too, so the
    // callers' check of the reply type covers it.
    auto call = [&](const QString& method, const QList<QVariant>& a) {
        auto msg = QDBusMessage::createMethodCall(busName, "/dde", "dde.Server", method);
        msg.setArguments(a);
        return bus.call(msg, QDBus::Block, 10000);
    };
    const QString verb = rest.takeFirst();
    if (verb == "poke" && rest.size() == 2) {
        auto reply = call("Poke", {topic, rest[0], format, rest[1]});
        return reply.type() == QDBusMessage::ErrorMessage ? Fail(reply) : 0;
    }
    if (verb == "poke" && rest.size() == 3 && rest[1] == "--file") {
        const auto data = ReadData(rest[2].toStdString());
        if (!data) {
            std::cerr << "driftsort-dde: cannot read " << rest[2].toStdString() << "\n";
            return 1;
        }
        // The length is passed along so that a NUL inside the file does not cut the text short.
        auto reply = call("Poke", {topic, rest[0], format, QString::fromUtf8(data->data(), qsizetype(data->size()))});
        return reply.type() == QDBusMessage::ErrorMessage ? Fail(reply) : 0;
    }
    if (verb == "request" && rest.size() == 1) {
        auto reply = call("Request", {topic, rest[0], format});
        if (reply.type() == QDBusMessage::ErrorMessage) return Fail(reply);
        // value(0) of a reply without arguments is an invalid QVariant, which prints as nothing.
        std::cout << reply.arguments().value(0).toString().toStdString();
        return 0;
    }
    if (verb == "execute" && rest.size() == 1) {
        auto reply = call("Execute", {topic, rest[0]});
        return reply.type() == QDBusMessage::ErrorMessage ? Fail(reply) : 0;
    }
    if (verb == "advise" && rest.size() == 1) {
        const QString item = rest[0];
        AdvisePrinter printer(item, count);
        // Connected before StartAdvise, so an update sent right after the link is made is not
        // missed.
        bus.connect(busName, "/dde", "dde.Server", "Advise", &printer, SLOT(Update(QString, QString, QString)));
        auto reply = call("StartAdvise", {topic, item, format});
        if (reply.type() == QDBusMessage::ErrorMessage) return Fail(reply);
        // Fractions count: 2.5 becomes 2500 ms. Running out of time is a normal end, with exit
        // code 0 as when the count is reached.
        if (timeout > 0) QTimer::singleShot(int(timeout * 1000), &app, &QCoreApplication::quit);
        return app.exec();
    }
    // Reached by an unknown verb and by a known one with the wrong number of words.
    Usage();
    return 2;
}

#include "main.moc"
