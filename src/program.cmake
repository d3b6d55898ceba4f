# The kelvora executable: the process entry around the backend and the interface.
add_executable(kelvora ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/run_application.cpp)
target_include_directories(kelvora PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvora PRIVATE kelvora_app)
