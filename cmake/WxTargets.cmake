# Debian's FindwxWidgets (CMake 3.25) has no imported target: wrap its variables
# into one interface target per component set, so each program links only what
# it needs (the console program never pulls in the HTML help library).
function(wx_interface_target name)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

wx_interface_target(wx_base base)
wx_interface_target(wx_core core base)
wx_interface_target(wx_gui html core base)
