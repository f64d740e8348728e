// Calls a registered class's members with host values, the way the host's
// run-time does: the instance first, then each declared parameter.
#pragma once

#include <string>
#include <vector>

#include "host_interface.h"
#include "value.h"

namespace standin {

Value CallMethod(Ledger& ledger, const HostClassDefinition& definition, HostObjectRef instance,
                 const std::string& declaration, const std::vector<Value>& arguments);

Value GetProperty(Ledger& ledger, const HostClassDefinition& definition, HostObjectRef instance,
                  const std::string& name);

}  // namespace standin
