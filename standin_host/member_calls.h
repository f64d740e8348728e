// Calls a registered class's members with host values, the way the host's
// run-time does: the instance first, then each declared parameter.
#pragma once

#include <string>
#include <vector>

#include "host_interface.h"
#include "stand_in_host.h"
#include "value.h"

namespace standin {

// Throw std::invalid_argument for an unknown member or an unsupported shape.
Instance::Method BindMethod(const HostClassDefinition& definition, const std::string& declaration);
const HostPropertyDefinition* BindProperty(const HostClassDefinition& definition, const std::string& name);

Value CallMethod(Ledger& ledger, const Instance::Method& method, HostObjectRef instance,
                 const std::vector<Value>& arguments);
Value GetProperty(Ledger& ledger, const HostPropertyDefinition& property, HostObjectRef instance);

}  // namespace standin
