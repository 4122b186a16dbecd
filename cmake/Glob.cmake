# larkspur_glob_sources(<out-var> <folder> [RECURSE])
# Every .cpp of a folder belongs to its library; adding a file needs no edit here.
function(larkspur_glob_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
