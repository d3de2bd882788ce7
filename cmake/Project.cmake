# Shared build rules: warnings, sanitizers and test registration.

add_compile_options(-Wall -Wextra)
# Line tables only, outside a Debug build of one's own: stacks (gdb, the sanitizers, perf) still
# name functions, files and lines, and a build from nothing takes a third less time.
if(ZU_SANITIZE OR ZU_TSAN OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-g1)
endif()
if(ZU_SANITIZE AND ZU_TSAN)
  message(FATAL_ERROR "ZU_SANITIZE and ZU_TSAN exclude each other: configure two build trees")
endif()
if(ZU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer for the tests labelled "threads"; the system libraries stay uninstrumented,
# tests/tsan.supp names the frames of theirs that are passed over and why.
if(ZU_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# What every test target and the owner of their shared precompiled header compile with. The
# header is usable only where these match (GCC passes over a precompiled header whose macros differ
# and parses the text instead), so every test gets Qt and threads, also tests of code without them,
# and FluidSynth's flags, whose feature macros the C library's headers read.
function(zu_test_settings target)
  target_link_libraries(${target} PRIVATE Qt6::Widgets Threads::Threads)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(${target} PRIVATE
    ZU_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZU_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZU_APP_DIR="${ZU_APP_DIR}")
endfunction()

# The tests' shared precompiled header (tests/support/CommonTestHeaders.h), made once per tree by
# an executable that is never run.
function(zu_test_common_headers)
  if(TARGET test_common_headers)
    return()
  endif()
  add_executable(test_common_headers EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/CommonTestHeaders.cpp)
  target_link_libraries(test_common_headers PRIVATE GTest::gtest)
  target_include_directories(test_common_headers PRIVATE ${PROJECT_SOURCE_DIR})
  zu_test_settings(test_common_headers)
  # Named by its include path, so that the generated header reads the same in every clone and
  # ccache can share the result between them.
  target_precompile_headers(test_common_headers PRIVATE <tests/support/CommonTestHeaders.h>)
endfunction()

# zu_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV K=V ...] [LABELS l ...] [GUI] [XVFB] [QAPP])
# GoogleTest executable registered with CTest; GUI tests run on Qt's offscreen platform; XVFB
# tests run each case on a virtual X server of its own (tests/xvfb-test), for OpenGL;
# QAPP tests get a main that makes a QApplication first. Labels: "sanitize" for the tests that
# the AddressSanitizer build runs, "threads" for those that run threads (the ThreadSanitizer build).
# Every test executable with the "threads" label is listed in ZU_THREAD_TESTS, and every one with
# the "sanitize" label in ZU_SANITIZE_TESTS, so that the sanitizer builds can build only those.
function(zu_add_test)
  cmake_parse_arguments(T "GUI;XVFB;QAPP" "NAME" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  zu_test_common_headers()
  zu_test_settings(${T_NAME})
  target_precompile_headers(${T_NAME} REUSE_FROM test_common_headers)
  if(T_QAPP)
    set(main test_qt_main)
  else()
    set(main GTest::gtest_main)
  endif()
  # test_hermetic_sound: a private sound set-up from before main (tests/support/HermeticSound.h).
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main} test_hermetic_sound)
  set(env ${T_ENV})
  if(T_GUI AND T_XVFB)
    message(FATAL_ERROR "${T_NAME}: GUI and XVFB exclude each other")
  endif()
  if(T_GUI)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_XVFB)
    # Discovery and every run go through the wrapper, which also sets the platform (xcb).
    set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/xvfb-test)
  endif()
  # An empty value would vanish from the list and shift the next property into its place.
  set(props)
  if(env)
    string(REPLACE ";" "\\;" env "${env}")
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  # Labels are set after discovery from a file of their own: passed through the discovery's
  # PROPERTIES, a list of labels loses all but its first entry.
  if(T_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${T_NAME}_TESTS)\n"
      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZU_THREAD_TESTS ${T_NAME})
  endif()
  if("sanitize" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZU_SANITIZE_TESTS ${T_NAME})
  endif()
endfunction()
