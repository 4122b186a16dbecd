# Header-only libraries from Debian packages, usable by both targets.
#
# The cross compiler must not see /usr/include (it holds glibc's headers), so
# for every target we expose only the library folders themselves, through
# links in the build tree: larkspur::fmt, larkspur::json, larkspur::queues and
# larkspur::jack_headers (JACK's declarations only; libjack is loaded at run time).

set(_tp_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${_tp_include})
foreach(dir fmt nlohmann readerwriterqueue concurrentqueue jack)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${_tp_include}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${_tp_include}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(larkspur_fmt INTERFACE)
target_include_directories(larkspur_fmt SYSTEM INTERFACE ${_tp_include})
target_compile_definitions(larkspur_fmt INTERFACE FMT_HEADER_ONLY=1)
add_library(larkspur::fmt ALIAS larkspur_fmt)

add_library(larkspur_json INTERFACE)
target_include_directories(larkspur_json SYSTEM INTERFACE ${_tp_include})
add_library(larkspur::json ALIAS larkspur_json)

add_library(larkspur_queues INTERFACE)
target_include_directories(larkspur_queues SYSTEM INTERFACE ${_tp_include})
add_library(larkspur::queues ALIAS larkspur_queues)

add_library(larkspur_jack_headers INTERFACE)
target_include_directories(larkspur_jack_headers SYSTEM INTERFACE ${_tp_include})
add_library(larkspur::jack_headers ALIAS larkspur_jack_headers)
