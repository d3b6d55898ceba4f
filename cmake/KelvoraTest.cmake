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
