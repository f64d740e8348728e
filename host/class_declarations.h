// The Quorlin class as application code sees it: the name and type of each
// property and the declaration of each method, in the host's syntax (no
// spaces after the commas), each written here alone. The plug-in registers
// them, the stand-in host calls the members by them, and the tests check what
// was registered against them.
#pragma once

#include <cstdint>

namespace quorlin::class_declarations {

inline constexpr const char* kClassName = "Quorlin";

struct Property {
  const char* name;
  const char* type;
};
inline constexpr Property kErrorValue{"ErrorValue", "Integer"};
inline constexpr Property kEof{"EOF", "Boolean"};
inline constexpr Property kFileName{"FileName", "String"};

// Encoding or decoding on a file or a host stream object.
inline constexpr const char* kConstructOnFileOrStream =
    "Constructor(f as FolderItem,FileName as String,write as Boolean,reader as IStreamReader,writer as "
    "IStreamWriter)";
// The same, with the block size of the encoded text.
inline constexpr const char* kConstructWithBlockSize =
    "Constructor(f as FolderItem,FileName as String,write as Boolean,reader as IStreamReader,writer as "
    "IStreamWriter,OutBufferSize as Integer)";
// Encoding under the name of another file.
inline constexpr const char* kConstructFromSource =
    "Constructor(f as FolderItem,source as FolderItem,writer as IStreamWriter)";
inline constexpr const char* kWrite = "Write(data as String)";
inline constexpr const char* kRead = "Read as String";
inline constexpr const char* kClose = "Close()";
inline constexpr const char* kSetDecodedFilePermissions = "SetDecodedFilePermissions(decodedFile as FolderItem)";

// The flags word the host's plug-in interface wants in every property and
// method row, and in the class definition once the host's version is known to
// be recent enough; what it means is the host's.
inline constexpr uint32_t kMemberFlags = 4;
inline constexpr uint32_t kClassFlags = 4;

}  // namespace quorlin::class_declarations
