// Signals sent from outside the process under test, as any other program on
// the bus would send them (gdbus emit), with arguments in GVariant text form.
#pragma once

#include <string>
#include <vector>

namespace orvik::test {

inline const std::string defaultObjectPath = "/kelvo/Orvik/MCPServer";

// Emits the notification `name` ("interface.Member") with `arguments`, e.g.
// {R"({"state": <false>})"}; returns once the bus has it.
void emitSignal(const std::string& busAddress, const std::string& name,
                const std::vector<std::string>& arguments = {},
                const std::string& objectPath = defaultObjectPath);

}  // namespace orvik::test
