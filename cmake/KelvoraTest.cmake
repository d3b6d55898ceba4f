# kelvora_add_test(<name> [EVENT_LOOP | VIEWS] SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are registered with CTest one by one.
#   (default)   pure logic: plain gtest_main, no Qt application object;
#   EVENT_LOOP  asynchronous logic (futures, helper processes): a QCoreApplication;
#   VIEWS       widgets: a QApplication on Qt's offscreen platform, so no display is needed.
function(kelvora_add_test name)
  cmake_parse_arguments(T "EVENT_LOOP;VIEWS" "" "SOURCES;LIBS" ${ARGN})
  # The Windows build runs the logic suites under Wine; the views are tested on Linux (their
  # targets exist, unbuilt, for the commands that name them).
  if(WIN32 AND T_VIEWS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  if(T_VIEWS)
    add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/views_test_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Qt6::Widgets)
  elseif(T_EVENT_LOOP)
    add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/event_loop_test_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Qt6::Core)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KELVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    KELVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# kelvora_add_fuzz_corpus_test(<name> SOURCES <files...> LIBS <targets...> SEEDS <paths...>
#                              [ARGS <arguments...>] [WRITE_SEEDS <folder>])
# A libFuzzer target built with the system compiler around tests/fuzz/fuzz_corpus_main.cpp,
# as <name>_corpus, and one CTest case that runs it on its seeds and on a fixed set of inputs
# made from them. WRITE_SEEDS: a first case has the target write its seeds there.
function(kelvora_add_fuzz_corpus_test name)
  cmake_parse_arguments(T "" "WRITE_SEEDS" "SOURCES;LIBS;SEEDS;ARGS" ${ARGN})
  add_executable(${name}_corpus ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_corpus_main.cpp)
  target_link_libraries(${name}_corpus PRIVATE ${T_LIBS})
  target_include_directories(${name}_corpus PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus ${T_ARGS} ${T_SEEDS})
  set_tests_properties(${name}_corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_WRITE_SEEDS)
    add_test(NAME ${name}_seeds COMMAND ${name}_corpus --write-seeds ${T_WRITE_SEEDS})
    set_tests_properties(${name}_seeds PROPERTIES FIXTURES_SETUP ${name}_seeds)
    set_tests_properties(${name}_corpus PROPERTIES FIXTURES_REQUIRED ${name}_seeds)
  endif()
endfunction()
