// The members of Quorlin as the host calls them: each receives the instance,
// finds its CoderRecord at the registered data offset and drives the engine.
#pragma once

#include <cstdint>

#include "host_interface.h"

namespace quorlin {

void ClassConstructor(HostObjectRef instance);
void ClassDestructor(HostObjectRef instance);

// The three constructors (class_declarations.h), each opening the instance
// for a run of its own.
void ConstructOnFileOrStream(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer);
void ConstructWithBlockSize(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer, int32_t outBufferSize);
void ConstructFromSource(HostObjectRef instance, HostObjectRef f, HostObjectRef source, HostObjectRef writer);

void WriteMethod(HostObjectRef instance, HostStringRef data);
HostStringRef ReadMethod(HostObjectRef instance);
void CloseMethod(HostObjectRef instance);
void SetDecodedFilePermissions(HostObjectRef instance, HostObjectRef decodedFile);

int32_t GetErrorValue(HostObjectRef instance, intptr_t parameter);
bool GetEof(HostObjectRef instance, intptr_t parameter);
HostStringRef GetFileName(HostObjectRef instance, intptr_t parameter);

}  // namespace quorlin
