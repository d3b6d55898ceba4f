# The process entry, at the very top: it starts the backend and the interface.
add_library(kelvora_entry STATIC ${CMAKE_SOURCE_DIR}/src/run_application.cpp
                          ${CMAKE_SOURCE_DIR}/src/start_arguments.cpp
                          ${CMAKE_SOURCE_DIR}/src/startup_probe.cpp)
target_include_directories(kelvora_entry PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvora_entry PUBLIC kelvora_app kelvora_backend)

add_executable(kelvora ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(kelvora PRIVATE kelvora_entry)
