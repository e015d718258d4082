# Shared build helpers. Each source folder is one static library whose
# sources are the .cpp/.h files directly inside it and inside the feature
# folders it lists, so adding a file to a listed folder needs no CMake edit.

# vm_add_library(<name> [FOLDERS <feature folders...>] [DEPENDS <targets...>])
function(vm_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;FOLDERS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# vm_add_tests([FOLDERS <feature folders...>] LIBS <targets...>)
# Every test_*.cpp in the calling folder and its listed feature folders becomes
# one test executable, registered with CTest under <folder>.<file> (<folder>
# being the calling folder, so a test keeps its name whichever feature folder
# holds it). A program whose cases passed
# but some were skipped exits 77 (tests/support/TestMain.cpp): CTest shows
# it as skipped. A test_*_x11.cpp runs on a virtual X display of its own
# (xvfb-run picks a free one) instead of offscreen.
find_program(VM_XVFB_RUN xvfb-run)
function(vm_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV;FOLDERS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(sub ${ARG_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/test_*.cpp)
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${patterns})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${folder}_${stem})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    # Two hundred test programs, each with the whole program's debug
    # information, took 12 GB and most of the link time; they are run, not
    # debugged (a sanitizer build keeps it for its reports' line numbers).
    # Their own objects are made without it too.
    if(NOT VM_ASAN)
      target_compile_options(${target} PRIVATE -g0)
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
    if(stem MATCHES "_x11$")
      # Without xvfb-run the test fails (its command is missing): never skipped.
      add_test(NAME ${folder}.${stem}
               COMMAND ${VM_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${target}>)
      set(platform xcb)
    else()
      add_test(NAME ${folder}.${stem} COMMAND ${target})
      set(platform offscreen)
    endif()
    set_tests_properties(${folder}.${stem} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=${platform};VM_PROGRAM_DIR=${VM_PROGRAM_DIR};VM_SOURCE_DIR=${CMAKE_SOURCE_DIR};${ARG_ENV}"
      SKIP_RETURN_CODE 77
      TIMEOUT 600)
  endforeach()
endfunction()

# vm_add_bench(<name> <sources...> LIBS <targets...>)
function(vm_add_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # Run and profiled, not debugged: the symbol table stays for the profiler.
  if(NOT VM_ASAN)
    target_compile_options(${name} PRIVATE -g0)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# vm_forbid_headers(<target> MODULES <Qt modules...>)
# Fails the build of <target> when one of its sources includes a header of
# the given Qt modules (for example Widgets): the customer logic and the
# platform layers below the widgets must stay free of them.
function(vm_forbid_headers target)
  cmake_parse_arguments(ARG "" "" "MODULES" ${ARGN})
  set(dirs "")
  foreach(module ${ARG_MODULES})
    get_target_property(includes Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir ${includes})
      if(dir MATCHES "/Qt${module}$")
        list(APPEND dirs ${dir})
      endif()
    endforeach()
  endforeach()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.ok)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DDIRS=${dirs}" "-DMODULES=${ARG_MODULES}" "-DSOURCES=${sources}"
            "-DSTAMP=${stamp}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckHeaders.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/CheckHeaders.cmake
    COMMENT "Checking that ${target} includes no ${ARG_MODULES} headers"
    VERBATIM)
  add_custom_target(${target}_header_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_header_check)
endfunction()
