// Under Wine the tests use the shared server only: pg_ctl is not a Windows program here.
#include <stdexcept>

#include "PgTestServer.h"

namespace driftsort::test {

bool OwnPgServersAvailable() { return false; }

OwnPgServer::OwnPgServer() { throw std::runtime_error("a server of a test's own needs POSIX"); }
OwnPgServer::~OwnPgServer() = default;
void OwnPgServer::Start() {}
void OwnPgServer::Stop() {}
void OwnPgServer::Kill() {}
void OwnPgServer::Control(const std::vector<std::string>&) {}

}  // namespace driftsort::test
