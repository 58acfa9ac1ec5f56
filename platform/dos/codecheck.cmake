# Fails when the program's code holds what some PC it is for cannot run,
# and names each instruction with its place:
# - an x87 instruction: most 386s had no math coprocessor, so floating
#   point is done by the run-time's routines;
# - before the label start386, where the start-up finds out whether the
#   processor is a 386, anything but 8086 code: an 8086 or 286 must get as
#   far as the message that refuses it.
execute_process(COMMAND ${OBJDUMP} -d -M i8086 -j .text ${ELF} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${ELF}")
endif()
# Lines "  addr:<TAB>bytes<TAB>mnemonic operands"; every x87 mnemonic starts
# with f (the fs prefix alone does not), and wait makes the processor wait
# for the coprocessor.
string(REGEX MATCHALL "\n *[0-9a-f]+:\t[0-9a-f ]+\t(f[a-z0-9]*|wait)( [^\n]*)?" hits "${out}")
list(FILTER hits EXCLUDE REGEX "\tfs( |$)")
list(LENGTH hits n)
if(n GREATER 0)
  string(REPLACE "\n" "" text "${hits}")
  string(REPLACE ";" "\n" text "${text}")
  message(FATAL_ERROR "${n} x87 instructions in ${ELF}:\n${text}")
endif()

# The start-up's first instructions: their first byte may be none of the
# 386's operand- and address-size prefixes (66h, 67h) or FS and GS (64h,
# 65h), no two-byte opcode (0Fh), and none of the opcodes the 186 and 286
# added (60h-63h, 68h-6Fh, C0h, C1h, C8h, C9h).
string(FIND "${out}" "<_start>:\n" from)
string(FIND "${out}" "<start386>:\n" to)
if(from EQUAL -1 OR to EQUAL -1 OR to LESS from)
  message(FATAL_ERROR "no _start followed by start386 in ${ELF}")
endif()
math(EXPR len "${to} - ${from}")
string(SUBSTRING "${out}" ${from} ${len} start)
string(REGEX MATCHALL "\n *[0-9a-f]+:\t[0-9a-f][0-9a-f] [^\t]*\t[^\n]*" lines "${start}")
set(bad)
foreach(line ${lines})
  if(line MATCHES ":\t(0f|6[0-9a-f]|c[0189]) ")
    string(REPLACE "\n" "" line "${line}")
    list(APPEND bad "${line}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "not 8086 code before start386 in ${ELF}:\n${text}")
endif()
