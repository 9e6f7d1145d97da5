# SPDX-License-Identifier: MIT
# Turns the static libmdsafe.a into one relocatable object whose strong
# global symbols, other than the public functions, are made local, so that
# no internal name (md::Run, platform::readAll, ...) can clash with a
# program's own. Weak symbols (inline and template code, kept once per
# program by COMDAT groups) stay as they are: making them local would leave
# references into a group the final link may drop.
#   cmake -DARCHIVE=libmdsafe.a -DWORK=dir -DLD=ld -DNM=nm -DOBJCOPY=objcopy
#         -DAR=ar -DRANLIB=ranlib -P localize.cmake
set(obj ${WORK}/mdsafe_merged.o)
set(list ${WORK}/mdsafe_internal.syms)
execute_process(COMMAND ${LD} -r --whole-archive ${ARCHIVE} -o ${obj} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} -g --defined-only ${obj} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${syms}")
set(internal "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [TDBR] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^(mdsafe_|_ZN6mdsafe)")
      string(APPEND internal "${name}\n")
    endif()
  endif()
endforeach()
file(WRITE ${list} "${internal}")
execute_process(COMMAND ${OBJCOPY} --localize-symbols=${list} ${obj} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${AR} qc ${ARCHIVE} ${obj} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${RANLIB} ${ARCHIVE} COMMAND_ERROR_IS_FATAL ANY)
