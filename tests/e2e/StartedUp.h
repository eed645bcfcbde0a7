#pragma once
#include <QDBusMessage>

#include "BusProgram.h"

namespace driftsort::test {

// Program::Start returns once the channel is on the bus, and the program
// puts it there before its start-up sequence runs; it answers its first
// call only after the sequence. For a test that looks at what the sequence
// leaves in files.
inline bool StartedUp(Program& program)
{
    return program.Start() && program.Request("shua").type() == QDBusMessage::ReplyMessage;
}

}  // namespace driftsort::test
