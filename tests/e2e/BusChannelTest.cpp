// What only a client on the session bus sees of the conversation items:
// the bytes a string holds, the introspected contract.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <filesystem>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

class BusChannelTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;
    Program program{inst, bus};
    void SetUp() override { ASSERT_TRUE(program.Start()) << program.Output().toStdString(); }
};

bool NotProcessed(const QDBusMessage& reply) { return reply.errorName() == "dde.Error.NotProcessed"; }

// A channel call through dbus-send, which passes and prints strings as bytes:
// QtDBus would drop a leading byte order mark on the way in and out. The
// answer's string, empty for none, or dbus-send's complaint in <>.
QByteArray DbusSend(const PrivateBus& bus, const QString& busName, const QString& method, const QStringList& args)
{
    QProcess send;
    send.setProcessEnvironment(bus.Environment());
    QStringList argv{"--print-reply", "--dest=" + busName, "/dde", "dde.Server." + method};
    for (const auto& a : args)
        argv << "string:" + a;
    send.start("dbus-send", argv);
    if (!send.waitForFinished(10000)) return "<dbus-send hangs>";
    if (send.exitCode() != 0) return "<" + send.readAllStandardError() + ">";
    const QByteArray out = send.readAllStandardOutput();
    const qsizetype begin = out.indexOf("string \"");
    if (begin < 0) return {};
    return out.mid(begin + 8, out.lastIndexOf('"') - begin - 8);
}

// What the dde.Server interface of an introspection text declares, one line per element.
QStringList DdeInterface(const QString& xml)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"interface")
            inside = reader.attributes().value("name") == u"dde.Server";
        if (!inside || !reader.isStartElement()) continue;
        QString line = reader.name().toString();
        for (const auto& a : reader.attributes())
            line += " " + a.name().toString() + "=" + a.value().toString();
        out << line;
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return out;
}

}  // namespace

// What the session bus gives a client that DDE does not: item names match
// exactly (DDE's string handles fold case), and an empty topic is no topic
// (DDE takes it as any).
TEST_F(BusChannelTest, ItemsMatchExactlyAndAnEmptyTopicIsNone)
{
    ASSERT_EQ(program.Poke("ddd", "kept").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(NotProcessed(program.Poke("DDD", "x")));
    EXPECT_TRUE(NotProcessed(program.Request("shua", "")));
    EXPECT_TRUE(NotProcessed(program.Poke("ddd", "x", "")));
    EXPECT_EQ(program.Item("ddd"), "kept");
}

TEST_F(BusChannelTest, AnItemHoldsExactlyThePokedBytesALeadingByteOrderMarkToo)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case {
        QByteArray poked;
        QByteArray requested;
    };
    const Case cases[] = {
        {bom + "25,1,10", bom + "25,1,10\r\n"},
        {bom + bom + "1", bom + bom + "1\r\n"},
        {bom, bom + "\r\n"},
        {"25," + bom + "1\r\n" + bom + "x", "25," + bom + "1\r\n" + bom + "x\r\n"},
    };
    QStringDecoder keepingTheMark(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    for (const auto& c : cases) {
        const QString poked = keepingTheMark.decode(c.poked);
        ASSERT_EQ(poked.toUtf8(), c.poked);
        for (const char* item : {"ddd", "sss"}) {
            SCOPED_TRACE(c.poked.toHex(' ').toStdString() + " into " + item);
            // Poked as bytes by dbus-send and as text by a QtDBus client.
            ASSERT_EQ(DbusSend(bus, program.BusName(), "Poke", {"ff", item, "CF_TEXT", poked}), "")
                << "the poke was not answered";
            EXPECT_EQ(DbusSend(bus, program.BusName(), "Request", {"ff", item, "CF_TEXT"}), c.requested);
            ASSERT_EQ(program.Poke(item, "other").type(), QDBusMessage::ReplyMessage);
            ASSERT_EQ(program.Poke(item, poked).type(), QDBusMessage::ReplyMessage);
            EXPECT_EQ(DbusSend(bus, program.BusName(), "Request", {"ff", item, "CF_TEXT"}), c.requested);
        }
    }
}

TEST_F(BusChannelTest, TheServerDescribesItselfByTheCheckedInContract)
{
    const auto contract = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "src" /
                          "channel" / "dbus" / "dde.Server.xml";
    QFile file(QString::fromStdString(contract.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << contract;
    const QStringList declared = DdeInterface(QString::fromUtf8(file.readAll()));
    ASSERT_GT(declared.size(), 10) << declared.join("\n").toStdString();

    auto reply = program.Call(program.BusName(), "/dde", "org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(DdeInterface(reply.arguments().value(0).toString()), declared);
}
