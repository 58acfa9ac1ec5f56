# The DOS programs: flat .COM images for a 386 or later, made by g++ in
# 16-bit mode with the program's own run-time and nothing else. They are
# built by commands of their own, so no flag of the host build (warnings,
# language level, sanitizers, another compiler) reaches them.
set(DOS_DIR ${CMAKE_SOURCE_DIR}/platform/dos)
# The programs go to DOS_OUT (a directory may set its own), their objects
# and the tool-chain probe to DOS_OBJ, so build/dos holds only programs.
set(DOS_OUT ${CMAKE_BINARY_DIR}/dos)
set(DOS_OBJ ${CMAKE_BINARY_DIR}/dos-obj)
file(GLOB DOS_RT_SOURCES CONFIGURE_DEPENDS ${DOS_DIR}/libc/*.cpp)
file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS ${DOS_DIR}/*.cpp)

# Floating point by the run-time's routines (libc/softfp.h), not the x87:
# most 386s and 486SXs had no coprocessor. long double is double.
set(DOS_CXXFLAGS -m16 -march=i386 -msoft-float -mlong-double-64 -Os
    -ffreestanding -fno-exceptions -fno-rtti -nostdlib -nostdinc
    -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
    -ffunction-sections -fdata-sections
    -DKRONDAL_DOS -I${CMAKE_SOURCE_DIR} -I${DOS_DIR}/include)

# g++ itself, also when the host build uses another compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(DOS_CXX_DEFAULT ${CMAKE_CXX_COMPILER})
else()
  find_program(DOS_CXX_DEFAULT NAMES g++)
endif()
set(DOS_CXX ${DOS_CXX_DEFAULT} CACHE FILEPATH "g++ that makes the DOS programs")
find_program(DOS_OBJCOPY NAMES objcopy)
find_program(DOS_NM NAMES nm)
find_program(DOS_OBJDUMP NAMES objdump)

set(DOS_BUILD OFF)
if(NOT DOS_RT_SOURCES)
  message(STATUS "DOS programs not built: no run-time library in platform/dos/libc")
elseif(NOT DOS_CXX OR NOT DOS_OBJCOPY OR NOT DOS_NM OR NOT DOS_OBJDUMP)
  message(STATUS "DOS programs not built: g++, objcopy, nm or objdump not found")
else()
  file(WRITE ${DOS_OBJ}/probe.cpp "int probe(int a, int b) { return a / b; }\n")
  execute_process(COMMAND ${DOS_CXX} ${DOS_CXXFLAGS} -c ${DOS_OBJ}/probe.cpp -o ${DOS_OBJ}/probe.o
                  RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
  if(probe EQUAL 0)
    set(DOS_BUILD ON)
    message(STATUS "DOS programs built with ${DOS_CXX}")
  else()
    message(STATUS "DOS programs not built: ${DOS_CXX} does not compile with -m16")
  endif()
endif()

# add_dos_com(TARGET NAME SOURCES src... [DEFINES def...]) makes
# ${DOS_OUT}/NAME.COM from the sources, the DOS platform and the run-time,
# in target TARGET. Every
# object's undefined symbols must be defined by another: the link has no
# compiler helper library to fall back on.
function(add_dos_com target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;DEFINES")
  set(objdir ${DOS_OBJ}/${name})
  file(MAKE_DIRECTORY ${objdir} ${DOS_OUT})
  set(objects)
  set(defs)
  foreach(d ${arg_DEFINES})
    list(APPEND defs -D${d})
  endforeach()
  foreach(src ${arg_SOURCES} ${DOS_PLATFORM_SOURCES} ${DOS_RT_SOURCES})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" objname ${rel})
    set(obj ${objdir}/${objname}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${DOS_CXX} ${DOS_CXXFLAGS} ${defs} -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src} DEPFILE ${obj}.d
      COMMENT "DOS ${name}: ${rel}" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(elf ${objdir}/${name}.elf)
  set(com ${DOS_OUT}/${name}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -DNM=${DOS_NM} "-DOBJECTS=${objects}" "-DLDSYMS=__bss_start;__bss_end;__stacktop" -P ${DOS_DIR}/symcheck.cmake
    COMMAND ${DOS_CXX} -m16 -nostdlib -static -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,--gc-sections -Wl,-T,${DOS_DIR}/com.ld
            -Wl,-Map,${objdir}/${name}.map ${objects} -o ${elf}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${DOS_OBJDUMP} -DELF=${elf} -P ${DOS_DIR}/codecheck.cmake
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${objects} ${DOS_DIR}/com.ld ${DOS_DIR}/symcheck.cmake ${DOS_DIR}/codecheck.cmake
    COMMENT "DOS ${name}.COM" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com})
endfunction()
