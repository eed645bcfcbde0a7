#pragma once
#include <string_view>

namespace driftsort {

// The checked-in contract dde.Server.xml, built into the program, so that
// what the server says of itself is the contract.
std::string_view DdeServerXml();

}  // namespace driftsort
