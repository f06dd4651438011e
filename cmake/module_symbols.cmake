# cmake -DNM=<nm> -DMODULE=<module.so> -DOUT=<list> -P module_symbols.cmake
# Writes the dynamic list a program that opens MODULE exports: the symbols the module leaves to it, and those
# of the shared copies of inline and template code it carries as well, so that the module binds to the
# program's copy and both use one instance of each static.
execute_process(COMMAND "${NM}" -D --without-symbol-versions --format=posix "${MODULE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) [UVWuvw]( |$)")
    string(APPEND names "  \"${CMAKE_MATCH_1}\";\n")
  endif()
endforeach()
set(text "{\n${names}};\n")
# Unchanged text, unchanged file: the program is linked again only when the list changes.
if(EXISTS "${OUT}")
  file(READ "${OUT}" before)
  if(before STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
