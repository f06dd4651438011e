# Writes a C++ source that holds files as byte arrays: run as `cmake -DLIST=<list> -DOUT=<cpp> -DFUNC=<name>
# -P embed_files.cmake`, where each line of the list file is "<name>|<path>". The source defines
# `std::span<const EmbeddedFile> kzo::ui::assets::<name>()` in list order.
file(STRINGS "${LIST}" lines)
set(arrays "")
set(rows "")
set(i 0)
foreach(line IN LISTS lines)
  string(FIND "${line}" "|" bar)
  string(SUBSTRING "${line}" 0 ${bar} key)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${line}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed: ${path} is empty or missing")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const std::uint8_t f${i}[] = {${bytes}};\n")
  string(APPEND rows "        {\"${key}\", {f${i}, sizeof f${i}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Generated from ${LIST}; do not edit.\n#include \"ui/assets/embedded.hpp\"\n\n"
     "namespace kzo::ui::assets {\nnamespace {\n${arrays}}  // namespace\n\n"
     "std::span<const EmbeddedFile> ${FUNC}() {\n    static const EmbeddedFile files[] = {\n${rows}    };\n"
     "    return files;\n}\n\n}  // namespace kzo::ui::assets\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
