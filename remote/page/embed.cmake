# Packs the phone page's files into one C++ source: cmake -DPAGE_DIR=... -DOUT=... -P embed.cmake
set(files "index.html|/|text/html, charset=utf-8"
          "app.js|/app.js|text/javascript, charset=utf-8"
          "app.css|/app.css|text/css, charset=utf-8"
          "icon.png|/icon.png|image/png"
          "manifest.webmanifest|/manifest.webmanifest|application/manifest+json")
set(body "// Generated from remote/page/ at build time.\n#include \"remote/page_files.hpp\"\n\nnamespace kzo::remote {\nnamespace {\n")
set(table "")
set(n 0)
foreach(entry ${files})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 route)
  list(GET parts 2 type)
  # The list above cannot hold a ";": the parameter is written with "," there.
  string(REPLACE ", charset" "; charset" type "${type}")
  file(READ "${PAGE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char kFile${n}[] = {${bytes} '\\0'};\n")
  string(APPEND table "    {\"${route}\", \"${type}\", std::string_view(kFile${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND body "constexpr PageFile kFiles[] = {\n${table}};\n}  // namespace\n\nstd::span<const PageFile> page_files() {\n    return kFiles;\n}\n\n}  // namespace kzo::remote\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
