# Third-party libraries, all from Debian 12 packages (scripts/packages lists them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
if(KZO_TESTS)
  find_package(GTest REQUIRED)
endif()

# Standalone Asio is header-only; Debian ships no CMake package for it.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kzo_asio INTERFACE)
target_include_directories(kzo_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
# Asio picks aligned_alloc or operator new for its frames by what was included before it; one choice for all
# files keeps allocation and release paired (ASan reports the mix).
target_compile_definitions(kzo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_STD_ALIGNED_ALLOC)
target_link_libraries(kzo_asio INTERFACE Threads::Threads)
