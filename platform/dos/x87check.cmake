# Fails when the program's code holds an x87 instruction, and names each
# one with its place: the programs are for every 386, most of which had no
# math coprocessor, so floating point is done by the run-time's routines.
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
