# Shared compile options for our own targets (never for third-party code).

add_library(larkspur_options INTERFACE)
target_compile_options(larkspur_options INTERFACE
  -Wall -Wextra -Werror -Wno-missing-field-initializers)
target_include_directories(larkspur_options INTERFACE ${PROJECT_SOURCE_DIR})
# Source paths in the binaries (file names of failures, debug information)
# relative to the tree: the build machine's folders are nobody's business.
target_compile_options(larkspur_options INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(LARKSPUR_SANITIZE)
  # float-cast-overflow is not part of "undefined": a rate or time in frames
  # beyond what an integer holds must stop the tests too.
  set(LARKSPUR_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_compile_options(${LARKSPUR_SANITIZER_FLAGS})
  add_link_options(${LARKSPUR_SANITIZER_FLAGS})
  # The thread rules the headers state are checked in this build only
  # (platform/thread_role.h); everywhere else the checks compile to nothing.
  add_compile_definitions(LARKSPUR_THREAD_CHECKS=1)
endif()

if(WIN32)
  # The Windows deliverables must run without any MinGW runtime DLL beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  target_compile_definitions(larkspur_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# Applies our options to a target.
function(larkspur_target target)
  target_link_libraries(${target} PRIVATE larkspur_options)
endfunction()
