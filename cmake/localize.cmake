# SPDX-License-Identifier: MIT
# Turns the static libmdsafe.a into one relocatable object in which only the
# public names stay global (the C functions mdsafe_* and namespace mdsafe),
# so that no internal name can clash with a program's own: not the strong
# functions and data (md::Run, platform::readAll, ...) and not the weak
# ones either (inline and template code, inline variables, typeinfo and
# vtables), which the final link would otherwise merge with a program's
# definitions of the same names. The COMDAT groups that hold the weak ones
# are dissolved first (--force-group-allocation): a local symbol in a group
# that the final link drops, because the program has the same group, would
# leave the library's references pointing at nothing. The library then
# keeps its own copy of such code. GCC's "unique" symbols (inline variables,
# the static locals of inline functions) become plain weak ones first
# (tools/weaken_unique.cc), since objcopy leaves them global.
#   cmake -DARCHIVE=libmdsafe.a -DWORK=dir -DLD=ld -DNM=nm -DOBJCOPY=objcopy
#         -DAR=ar -DRANLIB=ranlib -DWEAKEN=weaken_unique -P localize.cmake
set(obj ${WORK}/mdsafe_merged.o)
execute_process(COMMAND ${LD} -r --force-group-allocation --whole-archive ${ARCHIVE} -o ${obj}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WEAKEN} ${obj} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --wildcard --keep-global-symbol=mdsafe_*
  --keep-global-symbol=_ZN6mdsafe* ${obj} COMMAND_ERROR_IS_FATAL ANY)
# What is left global and defined must be public.
execute_process(COMMAND ${NM} -g --defined-only ${obj} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${syms}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ . (.+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^(mdsafe_|_ZN6mdsafe)")
      message(FATAL_ERROR "localize.cmake: ${name} is still global")
    endif()
  endif()
endforeach()
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${AR} qc ${ARCHIVE} ${obj} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${RANLIB} ${ARCHIVE} COMMAND_ERROR_IS_FATAL ANY)
