// WM_COPYDATA on the results window over the bus: a block the bus cannot
// read as bytes is refused before the window sees it.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QDBusMessage>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

TEST(CopyDataTest, ABlockTheBusCannotReadAsBytesIsRefused)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    const auto wrong = program.Call("window.TForm1", "/TForm1", "win.Window", "CopyData",
                                    {QVariant::fromValue(qulonglong(0)), QString("1")});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
    Pump(300ms);
    ASSERT_TRUE(program.Running());
    EXPECT_EQ(program.Item("shua"), "0");
    EXPECT_EQ(inst.Log().find("asked to end"), std::string::npos);
}
