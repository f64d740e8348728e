# Disassembles a built library and fails on any aligned vector move (movaps,
# movdqa, vmovdqa and their kin, the 512-bit vmovdqa32/64 and the zmm forms,
# the non-temporal moves too) whose memory operand is based on the stack or
# frame pointer. EXPECT_FUNCTIONS names
# functions that must be in the disassembly, so that a library without its
# vector kernels cannot pass for a clean one.
#   cmake -DLIBRARY=<file> -DOBJDUMP=<objdump> [-DEXPECT_FUNCTIONS=a;b] -P check_stack_moves.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
if(failed OR code STREQUAL "")
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${LIBRARY}")
endif()
# Brackets and semicolons would upset CMake's lists of lines.
string(REPLACE "[" "<" code "${code}")
string(REPLACE "]" ">" code "${code}")
string(REPLACE ";" "," code "${code}")

foreach(function IN LISTS EXPECT_FUNCTIONS)
  if(NOT code MATCHES "<[^>\n]*${function}[^>\n]*>:\n")
    message(FATAL_ERROR "${LIBRARY} holds no function ${function}")
  endif()
endforeach()

# objdump's AT&T syntax: "  address:<tab>mnemonic operands", the stack as
# (%esp), 8(%ebp), -0x20(%rsp,%rax,1) and the like.
set(aligned "v?mov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq|ntdqa)")
string(REGEX MATCHALL "\n[ \t]*[0-9a-f]+:[ \t]+${aligned}[ \t][^\n]*\\(%[er][sb]p[^\n]*" found "${code}")
list(LENGTH found count)
if(count GREATER 0)
  string(REPLACE ";" "" listing "${found}")
  message(FATAL_ERROR "found ${count} aligned vector moves to or from the stack in ${LIBRARY}:${listing}")
endif()
message(STATUS "no aligned vector move to or from the stack in ${LIBRARY}")
